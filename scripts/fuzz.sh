#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzzing/ and runs every one of them, several at a
# time, from seed corpora made at run time (archives written by real tools, streams and archives
# made by fuzz/mkseeds.py). Any crash, leak, hang, sanitizer report or failed check fails the run.
#
#   scripts/fuzz.sh                   each target for QZ_FUZZ_SECONDS (default 15) seconds
#   scripts/fuzz.sh SECONDS [TARGET...]  the named targets (default all) for SECONDS each
#
# QZ_FUZZ_JOBS targets run at once (default: the number of cores). What each run finds new is
# kept in build/fuzzing/corpus/TARGET and seeds the next run; a finding is written to
# build/fuzzing/TARGET-crash-... (or leak-, timeout-, oom-), which the target replays when given
# the file as its argument. Each target's log is build/fuzzing/logs/TARGET.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# Not build/fuzz: that is the normal build's directory for fuzz/, and CTest there would pick up
# this build's tests.
bdir=${QZ_FUZZ_BUILD_DIR:-$root/build/fuzzing}
all=(fuzz_inflate fuzz_unlzma fuzz_zip fuzz_shrink fuzz_reduce fuzz_implode fuzz_deflate64
     fuzz_grp fuzz_wad fuzz_pak fuzz_ltar fuzz_console)
seconds=${QZ_FUZZ_SECONDS:-15}
if [ $# -gt 0 ]; then
  seconds=$1
  shift
fi
targets=("${@:-${all[@]}}")
jobs=${QZ_FUZZ_JOBS:-$(nproc)}

# The libraries are instrumented for coverage too (fuzzer-no-link), so only the fuzz targets and
# what they link are built here.
if [ -z "${QZ_FUZZ_PREBUILT:-}" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$bdir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQZ_FUZZ=ON -DQZ_SANITIZE=ON -DQZ_BENCH=OFF \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
  cmake --build "$bdir" -j "$jobs" --target "${targets[@]}"
fi

seeds=$bdir/seeds
rm -rf "$seeds"
mkdir -p "$seeds" "$bdir/logs"
bash qz/vfs/arc/tests/mkarchives.sh "$seeds/arch" >/dev/null
python3 fuzz/mkseeds.py "$seeds/arch" "$seeds"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# One target: its status line, or its log's tail and a failure.
run_one() {
  local t=$1 log=$bdir/logs/$1.log corpus=$bdir/corpus/$1
  mkdir -p "$corpus"
  if "$bdir/$t" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$bdir/$t-" "$corpus" "$seeds/$t" >"$log" 2>&1; then
    local execs
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    echo "== $t: ${seconds}s, ${execs:-?} executions, nothing found"
  else
    echo "== $t FAILED (log: $log)"
    tail -n 40 "$log"
    return 1
  fi
}
export -f run_one
export bdir seeds seconds

echo "== fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' || {
  echo "== fuzz runs found something"
  exit 1
}
echo "== fuzz runs found nothing"
