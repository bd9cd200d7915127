#!/usr/bin/env bash
# Builds and runs every test: a normal build in build/ and an AddressSanitizer +
# UndefinedBehaviorSanitizer build in build/asan/, both through CTest; then the short fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh all

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
# Tests never touch a real sound device.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

echo "== normal build (build/)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --timeout 600

echo "== sanitizer build (build/asan/)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
if [ -f scripts/lsan.supp ]; then
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
fi
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan -j "$jobs" --timeout 1200

if [ -f scripts/fuzz.sh ]; then
  echo "== fuzz runs (build/fuzzing/)"
  bash scripts/fuzz.sh
fi
echo "== all tests passed"
