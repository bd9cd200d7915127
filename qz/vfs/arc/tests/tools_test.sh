#!/usr/bin/env bash
# Drives vfscat and conrun over archives written by zip, 7z, Python and gzip.
# Usage: tools_test.sh VFSCAT CONRUN SOURCE_DIR WORK_DIR
set -euo pipefail
vfscat=$1 conrun=$2 src=$3 work=$4
bash "$src/qz/vfs/arc/tests/mkarchives.sh" "$work" >/dev/null
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Bytes through archive-colon-member names (every method, nested archives, another letter case)
# and through ".gz" names.
for spec in deflate.zip:big.txt stored.zip:big.txt zip64stored.zip:big.txt zip64deflate.zip:big.txt \
            lzma.zip:big.txt lzma_eos.zip:big.txt pylzma.zip:big.txt copy7z.zip:big.txt streamed.zip:- \
            a.zip:docs/BIG.txt big.txt.gz; do
  "$vfscat" "$spec" | cmp -s - big.txt || fail "vfscat $spec"
done
for spec in lzma.zip:run.txt pylzma.zip:run.txt lzma_eos.zip:run.txt deflate.zip:run.txt; do
  "$vfscat" "$spec" | cmp -s - run.txt || fail "vfscat $spec"
done
"$vfscat" a.zip:b.zip:c.cfg | cmp -s - t.cfg || fail "nested"
# Several names in one call are copied one after the other.
cat t.cfg t.cfg > twice
"$vfscat" lzma.zip:t.cfg deflate.zip:T.CFG | cmp -s - twice || fail "two names"

# Listings: name, size and properties; times in UTC.
TZ=UTC "$vfscat" --list deflate.zip > list.txt
grep -q "^sub/t.cfg	2350	arcname=zip	method=8	methodname=deflate	packed=false	pksize=" list.txt || fail "listing: $(cat list.txt)"
! grep -q "^sub/	" list.txt || fail "directory entries are not listed"
TZ=UTC "$vfscat" --list lzma.zip | grep -q "^run.txt	32888	arcname=zip	method=14	methodname=lzma" || fail "lzma listing"
"$vfscat" --list a.zip:b.zip | grep -q "^c.cfg	2190	" || fail "nested listing"

# Refusals: the exception and its causes on standard error, exit status 1.
check_fail() {
  local want=$1; shift
  if "$vfscat" "$@" > /dev/null 2> err.txt; then fail "vfscat $* succeeded"; fi
  grep -qF "$want" err.txt || fail "vfscat $*: expected '$want', got: $(cat err.txt)"
}
check_fail "can't open pak file 'empty.zip'" --list empty.zip
check_fail "can't open pak file 'bzip2.zip'" --list bzip2.zip
check_fail "can't open pak file 'farend.zip'" --list farend.zip
check_fail "can't open file 'bzip2.zip:big.txt'" bzip2.zip:big.txt
check_fail "can't open file 'deflate.zip:nothere'" deflate.zip:nothere

# Every ZIP method, the older ones from the fuzz seeds' encoders (nothing else writes them any
# more): each member decodes to the bytes its CRC-32 and size stand for. Then the same archives
# damaged: the message names the file and ends with the decoder's reason.
python3 "$src/fuzz/mkseeds.py" "$work" "$work/seeds"
cp seeds/fuzz_zip/allmethods.zip .
python3 - "$vfscat" <<'PY' || fail "members of every method"
import subprocess, sys, zipfile, zlib
z = zipfile.ZipFile('allmethods.zip')
methods = set()
for i in z.infolist():
    got = subprocess.run([sys.argv[1], 'allmethods.zip:' + i.filename], capture_output=True)
    if got.returncode != 0 or len(got.stdout) != i.file_size or zlib.crc32(got.stdout) != i.CRC:
        sys.exit('%s (method %d): %s' % (i.filename, i.compress_type, got.stderr.decode()))
    methods.add(i.compress_type)
if methods != {0, 1, 2, 3, 4, 5, 6, 8, 9, 14}:
    sys.exit('methods covered: %s' % sorted(methods))
PY
python3 - <<'PY'
data = bytearray(open('seeds/fuzz_zip/method6-imploded0.txt.zip', 'rb').read())
start = 30 + len('imploded0.txt')
data[start:start + 2] = b'\0\0'  # a length tree of one code of one bit: incomplete
open('badtree.zip', 'wb').write(data)
data = bytearray(open('seeds/fuzz_zip/method8-deflated.txt.zip', 'rb').read())
data[30 + len('deflated.txt')] = 0x07  # a final block of the reserved type 3
open('badblock.zip', 'wb').write(data)
PY
check_fail "vfscat: can't open file 'badtree.zip:imploded0.txt': invalid huffman tree" badtree.zip:imploded0.txt
check_fail "vfscat: error reading 'badblock.zip:deflated.txt': read error: invalid input block type" badblock.zip:deflated.txt
check_fail "vfscat: can't open file 't.cfg:x': can't open pak file 't.cfg'" t.cfg:x

# Scripts run from inside archives: stored, deflated and LZMA members, nested archives.
for spec in stored.zip:sub/t.cfg deflate.zip:sub/t.cfg lzma.zip:sub/t.cfg lzma_eos.zip:sub/t.cfg \
            pylzma.zip:sub/t.cfg; do
  out=$("$conrun" +exec "$spec" 2>&1) || fail "conrun +exec $spec: $out"
  grep -q "line 39 of the brindle cap sub script from an archive" <<<"$out" || fail "conrun +exec $spec: $out"
done
out=$("$conrun" +exec a.zip:b.zip:c.cfg 2>&1) || fail "conrun nested: $out"
grep -q "line 39 of the brindle cap script from an archive" <<<"$out" || fail "conrun nested: $out"
# A damaged or unreadable archive shows only the exec error line.
for spec in bzip2.zip:t.cfg empty.zip:t.cfg farend.zip:t.cfg; do
  out=$("$conrun" +exec "$spec" 2>&1) || true
  grep -qF "ERROR loading script \"$spec\"" <<<"$out" || fail "conrun +exec $spec: $out"
done
cd /
rm -rf "$work"
echo "vfscat and conrun over real-tool archives: ok"
