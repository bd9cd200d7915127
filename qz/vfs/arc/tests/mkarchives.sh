#!/usr/bin/env bash
# Writes the archives the archive tests read, with real tools: zip, 7z, Python's zipfile, gzip.
# Usage: mkarchives.sh OUTDIR
set -euo pipefail
out=$1
rm -rf "$out"
mkdir -p "$out/src/sub"
cd "$out/src"

# Compressible text (tools store tiny files whatever method is asked, so these are large).
python3 - <<'EOF'
import random
random.seed(1)
w = ['brindle', 'cap ', 'orvane', ' stage ', 'guardian', '\n', 'shot', ' power-up ', 'zip']
open('big.txt', 'w').write(''.join(random.choice(w) for _ in range(40000)))
# 32768 + 120 bytes ending in a 250-byte run: without an end marker, the final match (the run)
# holds the decoder's 32768-byte output boundary.
head = ''.join(random.choice(w) for _ in range(9000)).encode()[:32768 + 120 - 250]
open('run.txt', 'wb').write(head + b'q' * 250)
random.seed(2)
open('rand.bin', 'wb').write(bytes(random.randrange(256) for _ in range(3000)))
script = ''.join('echo line %d of the brindle cap script from an archive\n' % i for i in range(40))
open('t.cfg', 'w').write(script)
open('sub/t.cfg', 'w').write(script.replace('script', 'sub script'))
EOF

z() { (cd "$out/src" && "$@" >/dev/null); }

z zip -q -r -9 "$out/deflate.zip" big.txt run.txt t.cfg sub
z zip -q -r -0 "$out/stored.zip" big.txt t.cfg sub
z zip -q -fz -0 "$out/zip64stored.zip" big.txt t.cfg
z zip -q -fz -9 "$out/zip64deflate.zip" big.txt t.cfg
cat big.txt | zip -q - - | cat > "$out/streamed.zip"
z 7z a -tzip -mm=LZMA "$out/lzma_eos.zip" big.txt run.txt t.cfg sub/t.cfg
z 7z a -tzip -mm=LZMA:eos=off "$out/lzma.zip" big.txt run.txt t.cfg sub/t.cfg
z 7z a -tzip -mm=LZMA:lc=8:lp=0:pb=0:eos=off "$out/lzma_lc8.zip" big.txt run.txt
z 7z a -tzip -mm=Copy "$out/copy7z.zip" big.txt t.cfg
z 7z a -tzip -mm=Deflate64 "$out/deflate64.zip" big.txt
z zip -q -Z bzip2 "$out/bzip2.zip" big.txt
python3 - "$out" <<'EOF'
import sys, zipfile
out = sys.argv[1]
with zipfile.ZipFile(out + '/pylzma.zip', 'w', zipfile.ZIP_LZMA) as z:
    for n in ['big.txt', 'run.txt', 't.cfg', 'sub/t.cfg']:
        z.write(n)
with zipfile.ZipFile(out + '/empty.zip', 'w'):
    pass
# Nested: a.zip holds b.zip (stored and deflated members) which holds c.cfg.
with zipfile.ZipFile(out + '/b.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.write('t.cfg', 'c.cfg')
with zipfile.ZipFile(out + '/a.zip', 'w', zipfile.ZIP_STORED) as z:
    z.write(out + '/b.zip', 'b.zip')
    z.write('big.txt', 'Docs/Big.TXT')
# An end record more than 65578 bytes before the end of the file.
data = open(out + '/deflate.zip', 'rb').read()
open(out + '/farend.zip', 'wb').write(data + b'\0' * 70000)
EOF
gzip -c -9 big.txt > "$out/big.txt.gz"
cp big.txt t.cfg rand.bin run.txt "$out/"
