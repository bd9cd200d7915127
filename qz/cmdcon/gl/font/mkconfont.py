#!/usr/bin/env python3
"""Converts the X11 misc-fixed 6x10 font (Debian's xfonts-base, public domain) into the
console overlay's 256-glyph table in code page 437 order: 10 rows of one 16-bit word per glyph,
bit 15 the leftmost of 10 columns.

Run once when the font table should change; the output is committed:
    python3 qz/cmdcon/gl/font/mkconfont.py /usr/share/fonts/X11/misc/6x10.pcf.gz \
        > qz/cmdcon/gl/confont.cpp
"""
import gzip
import struct
import sys

PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_COMPRESSED_METRICS = 0x100

# Code page 437 as Unicode code points; the control range holds the usual symbols.
CP437 = [
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
] + list(range(0x20, 0x7F)) + [0x2302] + [
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
]
assert len(CP437) == 256

CELL = 10
SHIFT = 2  # the 6-pixel glyphs sit near the middle of the 10-pixel cell


def read_tables(data):
    if data[:4] != b"\x01fcp":
        sys.exit("not a PCF font")
    (count,) = struct.unpack_from("<i", data, 4)
    tables = {}
    for i in range(count):
        ttype, fmt, size, offset = struct.unpack_from("<iiii", data, 8 + 16 * i)
        tables[ttype] = (fmt, offset)
    return tables


def endian(fmt):
    return ">" if fmt & 4 else "<"


def read_metrics(data, offset):
    (fmt,) = struct.unpack_from("<i", data, offset)
    e = endian(fmt)
    out = []
    if fmt & PCF_COMPRESSED_METRICS:
        (n,) = struct.unpack_from(e + "h", data, offset + 4)
        for i in range(n):
            b = data[offset + 6 + 5 * i: offset + 11 + 5 * i]
            out.append(tuple(x - 0x80 for x in b))
    else:
        (n,) = struct.unpack_from(e + "i", data, offset + 4)
        for i in range(n):
            out.append(struct.unpack_from(e + "hhhhh", data, offset + 8 + 12 * i))
    return out  # (lsb, rsb, width, ascent, descent)


def read_bitmaps(data, offset):
    (fmt,) = struct.unpack_from("<i", data, offset)
    e = endian(fmt)
    (n,) = struct.unpack_from(e + "i", data, offset + 4)
    offs = struct.unpack_from(e + "%di" % n, data, offset + 8)
    base = offset + 8 + 4 * n + 16
    return fmt, offs, base


def read_encodings(data, offset):
    (fmt,) = struct.unpack_from("<i", data, offset)
    e = endian(fmt)
    min2, max2, min1, max1, _default = struct.unpack_from(e + "hhhhh", data, offset + 4)
    n = (max2 - min2 + 1) * (max1 - min1 + 1)
    idx = struct.unpack_from(e + "%dH" % n, data, offset + 14)

    def lookup(cp):
        b1, b2 = cp >> 8, cp & 0xFF
        if not (min1 <= b1 <= max1 and min2 <= b2 <= max2):
            return None
        g = idx[(b1 - min1) * (max2 - min2 + 1) + (b2 - min2)]
        return None if g == 0xFFFF else g

    return lookup


def font_ascent(data, tables):
    t = tables.get(PCF_BDF_ACCELERATORS) or tables.get(PCF_ACCELERATORS)
    fmt, offset = t
    (asc,) = struct.unpack_from(endian(fmt) + "i", data, offset + 4 + 8)
    return asc


def glyph_rows(data, bm, metric, gindex, ascent):
    fmt, offs, base = bm
    lsb, rsb, _w, asc, desc = metric
    pad = 1 << (fmt & 3)
    msbit = bool(fmt & 8)
    width = rsb - lsb
    row_bytes = ((width + 7) // 8 + pad - 1) // pad * pad
    start = base + offs[gindex]
    rows = [[False] * 16 for _ in range(CELL)]
    for y in range(asc + desc):
        cy = ascent - asc + y
        if not 0 <= cy < CELL:
            continue
        line = data[start + y * row_bytes: start + (y + 1) * row_bytes]
        for x in range(width):
            byte = line[x // 8]
            bit = (byte >> (7 - x % 8)) & 1 if msbit else (byte >> (x % 8)) & 1
            cx = lsb + x
            if bit and 0 <= cx < 6:
                rows[cy][cx] = True
    return rows


def to_words(rows, cp):
    words = []
    stretch = 0x2500 <= cp <= 0x259F  # lines and blocks reach the cell's edges so they join
    for cy in range(CELL):
        w = 0
        for c in range(CELL):
            if stretch:
                on = rows[cy][c * 6 // CELL]
            else:
                src = c - SHIFT
                on = 0 <= src < 6 and rows[cy][src]
            if on:
                w |= 1 << (15 - c)
        words.append(w)
    return words


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: mkconfont.py 6x10.pcf.gz > confont.cpp")
    path = sys.argv[1]
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    tables = read_tables(data)
    metrics = read_metrics(data, tables[PCF_METRICS][1])
    bm = read_bitmaps(data, tables[PCF_BITMAPS][1])
    lookup = read_encodings(data, tables[PCF_BDF_ENCODINGS][1])
    ascent = font_ascent(data, tables)

    out = sys.stdout
    out.write("// Generated by qz/cmdcon/gl/font/mkconfont.py from the X11 misc-fixed 6x10 font\n")
    out.write("// (public domain; see qz/cmdcon/gl/font/LICENSE). Do not edit by hand.\n\n")
    out.write('#include "qz/cmdcon/gl/confont.h"\n\nnamespace qz {\n\n')
    out.write("const uint16_t consoleFont[256][10] = {\n")
    for code, cp in enumerate(CP437):
        g = None if cp in (0x00, 0x20, 0xA0) else lookup(cp)
        words = [0] * CELL if g is None else to_words(glyph_rows(data, bm, metrics[g], g, ascent), cp)
        out.write("    {%s},  // 0x%02X\n" % (", ".join("0x%04X" % w for w in words), code))
    out.write("};\n\n}  // namespace qz\n")


if __name__ == "__main__":
    main()
