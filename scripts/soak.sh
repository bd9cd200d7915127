#!/usr/bin/env bash
# Random-play soak: builds the normal build if needed, then plays random seeds (the first one
# is taken from the clock and printed) through brindlesim on every core for SECONDS seconds and
# prints the runs, ticks and findings. Each finding prints its seed and the command that
# replays it; the exit status is non-zero when anything was found.
#
#   scripts/soak.sh SECONDS [TICKS]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/soak.sh SECONDS [TICKS]" >&2
  exit 2
fi
seconds=$1
ticks=${2:-3000}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build -j "$(nproc)" --target brindlesim brindlesoak
rm -rf build/soak-findings  # the scripts of an earlier soak
exec build/brindlesoak --sim build/brindlesim --seconds "$seconds" --ticks "$ticks" --jobs "$(nproc)" \
  --out build/soak-findings
