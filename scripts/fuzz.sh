#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz/ and runs each briefly (about a minute in
# all) from seed corpora made of real-tool archives. Any crash, leak, hang or sanitizer report
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bdir=${QZ_FUZZ_BUILD_DIR:-$root/build/fuzz}
per_target=${QZ_FUZZ_SECONDS:-18}
targets=(fuzz_inflate fuzz_unlzma fuzz_zip)

# The libraries are instrumented for coverage too (fuzzer-no-link), so only the fuzz targets and
# what they link are built here.
if [ -z "${QZ_FUZZ_PREBUILT:-}" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$bdir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQZ_FUZZ=ON -DQZ_SANITIZE=ON -DQZ_BENCH=OFF \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
  cmake --build "$bdir" -j "$(nproc)" --target "${targets[@]}"
fi

# Seeds: archives written by zip, 7z, Python and gzip, and raw/zlib streams written by zlib.
seeds=$bdir/seeds
rm -rf "$seeds"
mkdir -p "$seeds"
bash qz/vfs/arc/tests/mkarchives.sh "$seeds/arch" >/dev/null
mkdir -p "$seeds/fuzz_zip" "$seeds/fuzz_inflate" "$seeds/fuzz_unlzma"
for f in "$seeds"/arch/*.zip; do
  # Keep the seeds small so that the short runs mutate them rather than read them.
  [ "$(stat -c %s "$f")" -le 65536 ] && cp "$f" "$seeds/fuzz_zip/"
done
python3 - "$seeds" <<'EOF'
import sys, zlib, zipfile, struct
seeds = sys.argv[1]
text = open(seeds + '/arch/t.cfg', 'rb').read()
big = open(seeds + '/arch/big.txt', 'rb').read()[:20000]
for i, lvl in enumerate([0, 1, 6, 9]):
    for raw in (0, 1):
        c = zlib.compressobj(lvl, zlib.DEFLATED, -15 if raw else 15)
        data = c.compress(big[: 2000 * (i + 1)]) + c.flush()
        # first byte: bit 0 raw/zlib, the rest the output step
        open('%s/fuzz_inflate/z%d%d' % (seeds, lvl, raw), 'wb').write(bytes([raw | (i * 40)]) + data)
# LZMA members as the ZIP driver sees them: the packed data of each method-14 member, after the
# local header, prefixed by the unpacked size (4 bytes, little-endian).
for name in ('lzma.zip', 'lzma_eos.zip', 'pylzma.zip'):
    z = zipfile.ZipFile(seeds + '/arch/' + name)
    raw = open(seeds + '/arch/' + name, 'rb').read()
    for k, info in enumerate(z.infolist()):
        if info.compress_size > 8000:
            continue
        off = info.header_offset
        nlen, xlen = struct.unpack('<HH', raw[off + 26: off + 30])
        start = off + 30 + nlen + xlen
        open('%s/fuzz_unlzma/%s%d' % (seeds, name, k), 'wb').write(
            struct.pack('<I', info.file_size) + raw[start: start + info.compress_size])
EOF

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for t in "${targets[@]}"; do
  corpus=$bdir/corpus/$t
  mkdir -p "$corpus"
  echo "== fuzzing $t for ${per_target}s"
  "$bdir/$t" -max_total_time="$per_target" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=0 -artifact_prefix="$bdir/$t-" "$corpus" "$seeds/$t" 2>&1 | tail -n 3
  # libFuzzer exits non-zero on any finding; set -e and pipefail stop the script then.
done
echo "== fuzz runs found nothing"
