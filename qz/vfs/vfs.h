#pragma once
// The virtual file system: handles, stream kinds, typed reading, drivers and opening by name.

#include "qz/vfs/diskstream.h"
#include "qz/vfs/error.h"
#include "qz/vfs/io.h"
#include "qz/vfs/koi8.h"
#include "qz/vfs/main.h"
#include "qz/vfs/memstream.h"
#include "qz/vfs/util.h"
#include "qz/vfs/vfile.h"
