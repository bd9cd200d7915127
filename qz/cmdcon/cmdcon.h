#pragma once
// The console core: registry, command text and execution, queue and scripts, output
// buffer, formatted output, variables, input line with history, key names.

#include "qz/cmdcon/registry.h"
#include "qz/cmdcon/convar.h"
#include "qz/cmdcon/cmdtext.h"
#include "qz/cmdcon/queue.h"
#include "qz/cmdcon/outbuf.h"
#include "qz/cmdcon/conformat.h"
#include "qz/cmdcon/inputline.h"
#include "qz/cmdcon/keybinds.h"
#include "qz/strex/strex.h"
#include "qz/pxclock/pxclock.h"
