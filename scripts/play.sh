#!/usr/bin/env bash
# Builds everything and runs the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ -x build/brindlecap ]; then
  exec build/brindlecap "$@"
fi
echo "Built everything; the game itself is not there yet (its entry point has not been written)."
