#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets, one directory per target under OUT.

Usage: mkseeds.py ARCHDIR OUT

ARCHDIR holds the archives that qz/vfs/arc/tests/mkarchives.sh wrote with real tools (zip, 7z,
Python, gzip); they seed the ZIP, LZMA and deflate targets. The older ZIP methods have no tool
left that writes them, so small encoders here make shrunk, reduced and imploded streams from the
formats' definitions; they seed the method targets and are wrapped, with a deflate64 member from
7z, a deflated, a stored and an LZMA member, into ZIP archives that hold every method. The
uncompressed formats (GRP, WAD, PAK/SPAK, LTAR) and the console get small hand-made seeds.
Every seed stays small so that short runs mutate them rather than read them.
"""

import os
import random
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

ARCH, OUT = sys.argv[1], sys.argv[2]


def seed(target, name, data):
    d = os.path.join(OUT, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)


class Bits:
    """Bits least significant first, as the ZIP decoders read them."""

    def __init__(self, head=b''):
        self.out = bytearray(head)
        self.n = 0

    def put(self, value, width):
        for i in range(width):
            if self.n % 8 == 0:
                self.out.append(0)
            self.out[-1] |= ((value >> i) & 1) << (self.n % 8)
            self.n += 1

    def bytes(self):
        return bytes(self.out)


def text(n, salt=0):
    words = [b'brindle ', b'cap ', b'orvane ', b'stage ', b'guardian\n', b'shot ', b'power-up ', b'\x90zip ']
    rng = random.Random(salt)
    out = bytearray()
    while len(out) < n:
        out += rng.choice(words)
    return bytes(out[:n])


def matches(data, i, maxdist, minlen, maxlen):
    """The longest earlier match at i (naive search): (distance, length) or None."""
    best = None
    for d in range(1, min(i, maxdist) + 1):
        n = 0
        while n < maxlen and i + n < len(data) and data[i + n - d] == data[i + n]:
            n += 1
        if n >= minlen and (best is None or n > best[1]):
            best = (d, n)
    return best


# ---- shrink (method 1): LZW, 9-bit codes growing through the escape 256, 1

def shrink(data):
    bits = Bits()
    width = 9
    table = {bytes([i]): i for i in range(256)}
    nxt = 257
    w = b''
    first = True
    for c in data:
        wc = w + bytes([c])
        if wc in table:
            w = wc
            continue
        bits.put(table[w], width)
        if first:
            first = False
        table[wc] = nxt
        nxt += 1
        if nxt >= 500 and width == 9:
            bits.put(256, width)
            bits.put(1, width)
            width = 10
        w = bytes([c])
    if w:
        bits.put(table[w], width)
    return bits.bytes()


# ---- reduce (methods 2 to 5): follower sets, then runs and matches behind the escape 144

FOLLOWERS = {ord(' '): b'sgcpoz', ord('e'): b' r'}


def width_for(n):
    for w, top in ((0, 0), (1, 2), (2, 4), (3, 8), (4, 16), (5, 32)):
        if n <= top:
            return w


def reduce(data, factor):
    idx = factor - 1
    mask = 0x7F >> idx
    hi_max = 0xFF >> (7 - idx)
    bits = Bits()
    for b in range(255, -1, -1):
        f = FOLLOWERS.get(b, b'')
        bits.put(len(f), 6)
        for x in f:
            bits.put(x, 8)
    inner = []
    i = 0
    while i < len(data):
        m = matches(data, i, (hi_max + 1) * 256, 4, 3 + mask + 255)
        if m:
            d, n = m
            hi, lo = (d - 1) >> 8, (d - 1) & 0xFF
            inner += [0x90, (hi << (7 - idx)) | min(n - 3, mask)]
            if n - 3 >= mask:
                inner.append(n - 3 - mask)
            inner.append(lo)
            i += n
        else:
            inner += [0x90, 0] if data[i] == 0x90 else [data[i]]
            i += 1
    last = 0
    for c in inner:
        f = FOLLOWERS.get(last, b'')
        if not f:
            bits.put(c, 8)
        elif c in f:
            bits.put(0, 1)
            bits.put(f.index(c), width_for(len(f)))
        else:
            bits.put(1, 1)
            bits.put(c, 8)
        last = c
    return bits.bytes()


# ---- implode (method 6): Shannon-Fano trees, then literals and matches

class SfTree:
    """Canonical codes, shortest first; sent with every bit inverted, first bit first."""

    def __init__(self, runs):
        self.lengths = [ln for count, ln in runs for _ in range(count)]
        self.codes = [0] * len(self.lengths)
        code = 0
        for ln in range(1, 17):
            for s, l in enumerate(self.lengths):
                if l == ln:
                    self.codes[s] = code
                    code += 1
            code <<= 1

    def description(self):
        runs = bytearray()
        s = 0
        while s < len(self.lengths):
            r = 1
            while s + r < len(self.lengths) and self.lengths[s + r] == self.lengths[s] and r < 16:
                r += 1
            runs.append((r - 1) << 4 | (self.lengths[s] - 1))
            s += r
        return bytes([len(runs) - 1]) + bytes(runs)

    def put(self, bits, sym):
        ln = self.lengths[sym]
        for i in range(ln - 1, -1, -1):
            bits.put((~self.codes[sym] >> i) & 1, 1)


LITERALS = SfTree([(128, 9), (64, 7), (64, 8)])
LENGTHS = SfTree([(1, 1), (2, 3), (3, 7), (58, 8)])
DISTANCES = SfTree([(64, 6)])


def implode(data, flags):
    big_window = flags & 2
    literal_tree = flags & 4
    low = 7 if big_window else 6
    minlen = 3 if literal_tree else 2
    head = (LITERALS.description() if literal_tree else b'') + LENGTHS.description() + DISTANCES.description()
    bits = Bits(head)
    bits.n = len(head) * 8
    i = 0
    while i < len(data):
        m = matches(data, i, 64 << low, minlen, minlen + 63 + 255)
        if m:
            d, n = m
            bits.put(0, 1)
            bits.put((d - 1) & ((1 << low) - 1), low)
            DISTANCES.put(bits, (d - 1) >> low)
            sym = n - minlen
            LENGTHS.put(bits, min(sym, 63))
            if sym >= 63:
                bits.put(sym - 63, 8)
            i += n
        else:
            bits.put(1, 1)
            if literal_tree:
                LITERALS.put(bits, data[i])
            else:
                bits.put(data[i], 8)
            i += 1
    return bits.bytes()


# ---- ZIP archives written here, member by member

def zip_archive(members):
    """members: (name, method, flags, packed, unpacked) in order; each gets its own time."""
    out = bytearray()
    central = bytearray()
    for k, (name, method, flags, packed, unpacked) in enumerate(members):
        name = name.encode()
        crc = zlib.crc32(unpacked)
        dos_time = (k % 24) << 11 | (k * 7 % 60) << 5 | (k % 30)
        dos_date = (2001 + k - 1980) << 9 | (k % 12 + 1) << 5 | (k % 28 + 1)
        fields = struct.pack('<HHHHHIII', 20, flags, method, dos_time, dos_date, crc, len(packed), len(unpacked))
        central += struct.pack('<IH', 0x02014b50, 20) + fields + struct.pack('<HHHHHII', len(name), 0, 0, 0, 0, 0,
                                                                            len(out)) + name
        out += struct.pack('<I', 0x04034b50) + fields + struct.pack('<HH', len(name), 0) + name + packed
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(members), len(members), len(central), len(out), 0)
    return bytes(out + central + end)


def zip_member_data(path):
    """(info, packed bytes) of every member of a ZIP file written by a tool."""
    raw = open(path, 'rb').read()
    for info in zipfile.ZipFile(path).infolist():
        off = info.header_offset
        nlen, xlen = struct.unpack('<HH', raw[off + 26: off + 30])
        start = off + 30 + nlen + xlen
        yield info, raw[start: start + info.compress_size]


def seven_zip(method, data):
    """The packed bytes of `data` as 7z writes it into a ZIP with the given method."""
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, 'm.txt')
        open(src, 'wb').write(data)
        subprocess.run(['7z', 'a', '-tzip', '-mm=' + method, os.path.join(tmp, 'm.zip'), src],
                       check=True, stdout=subprocess.DEVNULL)
        (info, packed), = zip_member_data(os.path.join(tmp, 'm.zip'))
        return info.compress_type, info.flag_bits, packed


def le32(n):
    return struct.pack('<I', n)


def legacy_and_zip_seeds():
    members = []
    small = text(900)
    for salt, n in ((1, 1500), (2, 40)):
        data = text(n, salt)
        packed = shrink(data)
        seed('fuzz_shrink', 'shrink%d' % n, b'\0' + le32(len(data)) + packed)
        members.append(('shrunk%d.txt' % n, 1, 0, packed, data))
    for factor in (1, 2, 3, 4):
        data = text(600, factor)
        packed = reduce(data, factor)
        seed('fuzz_reduce', 'reduce%d' % factor, bytes([factor - 1]) + le32(len(data)) + packed)
        members.append(('reduced%d.txt' % factor, 1 + factor, 0, packed, data))
    for flags in (0, 2, 4, 6):
        data = text(700, flags) + b'q' * 330  # a run longer than the longest match
        packed = implode(data, flags)
        seed('fuzz_implode', 'implode%d' % flags, bytes([flags]) + le32(len(data)) + packed)
        members.append(('imploded%d.txt' % flags, 6, flags, packed, data))
    for method, name in (('Deflate64', 'deflate64'), ('LZMA', 'lzma')):
        kind, flags, packed = seven_zip(method, small)
        if name == 'deflate64':
            seed('fuzz_deflate64', 'deflate64', b'\0' + le32(len(small)) + packed)
        members.append(('%s.txt' % name, kind, flags, packed, small))
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    members.append(('deflated.txt', 8, 0, c.compress(small) + c.flush(), small))
    members.append(('stored.txt', 0, 0, small, small))
    members.append(('empty', 0, 0, b'', b''))
    seed('fuzz_zip', 'allmethods.zip', zip_archive(members))
    for m in members:
        seed('fuzz_zip', 'method%d-%s.zip' % (m[1], m[0]), zip_archive([m]))


def tool_seeds():
    for f in sorted(os.listdir(ARCH)):
        p = os.path.join(ARCH, f)
        if f.endswith('.zip') and os.path.getsize(p) <= 65536:
            seed('fuzz_zip', f, open(p, 'rb').read())
    big = open(os.path.join(ARCH, 'big.txt'), 'rb').read()[:20000]
    for i, lvl in enumerate([0, 1, 6, 9]):
        for raw in (0, 1):
            c = zlib.compressobj(lvl, zlib.DEFLATED, -15 if raw else 15)
            data = c.compress(big[: 2000 * (i + 1)]) + c.flush()
            # first byte: bit 0 raw/zlib, the rest the output step
            seed('fuzz_inflate', 'z%d%d' % (lvl, raw), bytes([raw | (i * 40)]) + data)
    # LZMA members as the ZIP driver sees them, prefixed by the unpacked size.
    for name in ('lzma.zip', 'lzma_eos.zip', 'pylzma.zip'):
        for k, (info, packed) in enumerate(zip_member_data(os.path.join(ARCH, name))):
            if info.compress_size <= 8000:
                seed('fuzz_unlzma', '%s%d' % (name, k), le32(info.file_size) + packed)


# ---- the uncompressed formats

MEMBERS = [('Maps/E1.MAP', b'map data'), ('a.txt', b'alpha'), ('DUP', b'first'), ('dup', b'second one'),
           ('empty', b''), ('\xc0\xe1.dat', b'high bytes')]


def name_bytes(n):
    return n.encode('latin-1')


def grp():
    out = b'KenSilverman' + le32(len(MEMBERS))
    out += b''.join(name_bytes(n)[:12].ljust(12, b'\0') + le32(len(d)) for n, d in MEMBERS)
    return out + b''.join(d for _, d in MEMBERS)


def wad(sig):
    data, dir_ = b'', b''
    for n, d in MEMBERS:
        dir_ += le32(12 + len(data)) + le32(len(d)) + name_bytes(n)[:8].ljust(8, b'\0')
        data += d
    return sig + le32(len(MEMBERS)) + le32(12 + len(data)) + data + dir_


def pak(spak):
    field = 120 if spak else 56
    data, dir_ = b'', b''
    for n, d in MEMBERS:
        dir_ += name_bytes(n).ljust(field, b'\0') + le32(12 + len(data)) + le32(len(d))
        data += d
    return (b'SPAK' if spak else b'PACK') + le32(12 + len(data)) + le32(len(dir_)) + data + dir_


def ltar():
    names = b''

    def name(n):
        nonlocal names
        at = len(names)
        names += name_bytes(n) + b'\0'
        return at

    files = [(name(n), d) for n, d in MEMBERS]
    dirs = [(name(''), 2), (name('Models\\Chars'), 3), (name('/tex/'), 1)]
    head = b'LTAR' + le32(3) + le32(len(names)) + le32(len(dirs)) + le32(len(files))
    head = head.ljust(48, b'\0') + names
    at = len(head) + 32 * len(files) + 16 * len(dirs)
    recs = b''
    for ofs, d in files:
        recs += le32(ofs) + struct.pack('<QQQ', at, len(d), len(d)) + le32(0)
        at += len(d)
    recs += b''.join(le32(o) + le32(0) + le32(0) + le32(n) for o, n in dirs)
    return head + recs + b''.join(d for _, d in files)


def format_seeds():
    seed('fuzz_grp', 'small.grp', grp())
    seed('fuzz_wad', 'small.pwad', wad(b'PWAD'))
    seed('fuzz_wad', 'small.iwad', wad(b'IWAD'))
    seed('fuzz_pak', 'small.pak', pak(False))
    seed('fuzz_pak', 'small.spak', pak(True))
    seed('fuzz_ltar', 'small.ltar', ltar())


def console_seeds():
    scripts = {
        'echo': b'echo "a\\x41b" c $f_uint ${f_string} ${nosuch} ${echo} a$-b cost$ $$5\n',
        'alias': b'alias two "echo 1; wait; echo 2"\ntwo\necho 3\nalias two\nalias self "echo x; self"\nself\n',
        'vars': b'f_bool toggle\nf_uint 0x1F\nf_int -70\nf_float 2.5e3\nf_double -0.125\nf_string "a b"\n'
                b'f_string refused\nf_char q\nf_ro 9\nuvar_create u_x int 5\nu_x 6\nuvar_remove u_x\n',
        'comments': b'# a comment\n\n# it\'s quoted\nwait # tail\necho after\n; ;echo "unterminated\n',
        'exec': b'exec fuzz.cfg\nexec a.cfg 1\nexec nosuch.cfg\nexec nosuch.cfg tan\nback\nquit\n!!abort!!\necho cut\n',
        'args': b'+echo\nhello world\n+f_uint\n64\n--\n+echo\nnot run\n',
        'errors': b'echo "\\x4"\necho "\\q"\ncmdlist x\ncmdlist ?\nexec\nalias\n',
    }
    for name, body in scripts.items():
        seed('fuzz_console', name, body)


tool_seeds()
legacy_and_zip_seeds()
format_seeds()
console_seeds()
