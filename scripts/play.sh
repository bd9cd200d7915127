#!/usr/bin/env bash
# Builds the game (only the game and brindlesim, the game without a window: no tests or
# benchmarks) and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh game
# Once the build tree exists, the build step re-runs CMake itself when a CMakeLists.txt changes.
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build -j "$(nproc)" --target brindlecap brindlesim
exec build/brindlecap "$@"
