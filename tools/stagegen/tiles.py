"""Tile pictures of stages 2 to 8, drawn from shapes in each stage's own palette.

Every stage keeps the same picture roles (see the header written into each source), so one set
of drawing functions serves all of them; a theme picks the colours and, for the scenery, which
object each role shows. Output is the picture-source form that datac reads.
"""

import random

W = 16


class Tile:
    def __init__(self, fill):
        self.p = [[fill] * W for _ in range(W)]

    def px(self, x, y, c):
        if 0 <= x < W and 0 <= y < W and c is not None:
            self.p[y][x] = c

    def get(self, x, y):
        return self.p[y][x]

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.px(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.px(x, y0, c)
            self.px(x, y1, c)
        for y in range(y0, y1 + 1):
            self.px(x0, y, c)
            self.px(x1, y, c)

    def disc(self, cx, cy, r, c, ry=None):
        ry = r if ry is None else ry
        for y in range(W):
            for x in range(W):
                if ((x - cx) / (r + 0.5)) ** 2 + ((y - cy) / (ry + 0.5)) ** 2 <= 1.0:
                    self.px(x, y, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.px(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def rows(self):
        return ["".join(r) for r in self.p]


# ---- Themes -------------------------------------------------------------------------------------
# g: ground (base, dark, light), p: path (base, dark, light), w: wall (base, dark, light),
# q: water (base, light, deep), o: scenery (main, dark, light), t: trunk or stem (main, dark),
# a: accents (flower, second flower), b: block (base, dark, light), gate: gate wood (main, dark).
# objects: what the scenery roles show.

THEMES = {
    2: dict(name="the fen", g="a26", p="6e8", w="872", q="139", o="20a", t="68", a="de", b="786",
            gate="68", objects=dict(tree="deadtree", boulder="stump", bush="reeds", pine="reeds2",
                                    big="willow", rocks="tussock", special="cairn", flowers="lilies")),
    3: dict(name="the autumn hills", g="6e8", p="7f8", w="c4e", q="193", o="c4e", t="60", a="ec", b="c47",
            gate="60", objects=dict(tree="tree", boulder="boulder", bush="bush", pine="poplar",
                                    big="oak", rocks="rocks", special="beehive", flowers="pumpkins")),
    4: dict(name="the ruins", g="872", p="7f8", w="78f", q="213", o="7f8", t="28", a="2a", b="78f",
            gate="68", objects=dict(tree="column", boulder="block", bush="ivy", pine="obelisk",
                                    big="statue", rocks="rubble", special="urn", flowers="moss")),
    5: dict(name="the lake shore", g="e6f", p="7f8", w="f78", q="91b", o="20a", t="6e", a="cd", b="f79",
            gate="68", objects=dict(tree="palm", boulder="boulder", bush="bush", pine="reeds2",
                                    big="boat", rocks="shells", special="lighthouse", flowers="shells2")),
    6: dict(name="the caves", rock=True, g="860", p="687", w="608", q="19b", o="b3f", t="60", a="bd", b="687",
            gate="60", objects=dict(tree="stalagmite", boulder="boulder", bush="crystal", pine="stalagmite2",
                                    big="crystalbig", rocks="rocks", special="mushrooms", flowers="glow")),
    7: dict(name="the snowy pass", rock=True, g="f7b", p="786", w="78f", q="b3f", o="208", t="60", a="b9", b="7bf",
            gate="60", objects=dict(tree="pine", boulder="snowrock", bush="snowbush", pine="pine2",
                                    big="bigrock", rocks="rocks", special="cairn", flowers="ice")),
    8: dict(name="the castle", g="187", p="4c6", w="870", q="3b1", o="78f", t="60", a="ec", b="789",
            gate="60", objects=dict(tree="pillar", boulder="brazier", bush="armour", pine="banner",
                                    big="throne", rocks="barrels", special="fountain", flowers="rug")),
}


def floor(th, rng, density, colours):
    t = Tile(th["g"][0])
    for _ in range(density):
        t.px(rng.randrange(W), rng.randrange(W), rng.choice(colours))
    return t


def plain_floor(th):
    # The plain floor is what hidden cells show: calm, with a fixed sprinkle so neighbours match.
    t = Tile(th["g"][0])
    if th is THEMES[8] or th is THEMES[4]:  # flagstones
        t.rect(0, 15, 15, 15, th["g"][1]); t.rect(15, 0, 15, 15, th["g"][1]); t.rect(0, 7, 7, 7, th["g"][1])
        t.rect(7, 0, 7, 7, th["g"][1]); t.px(1, 1, th["g"][2])
        if th is THEMES[4]:
            t.px(8, 15, "2"); t.px(9, 15, "2"); t.px(15, 10, "2")
        return t
    if th is THEMES[5]:  # sand rippled by the wind
        for y, x0 in ((3, 2), (8, 7), (13, 1)):
            t.rect(x0, y, x0 + 6, y, th["g"][1])
        t.px(12, 5, th["g"][2])
        return t
    if th is THEMES[7]:  # drifts
        for y, x0 in ((4, 5), (11, 1)):
            t.rect(x0, y, x0 + 8, y, th["g"][2])
        t.px(13, 8, th["g"][1])
        return t
    for x, y in ((3, 4), (11, 2), (7, 9), (13, 12), (2, 13)):
        t.px(x, y, th["g"][1])
    t.px(9, 14, th["g"][2])
    return t


def tufts(th, rng):
    t = floor(th, rng, 6, th["g"][1])
    for _ in range(5):
        x, y = rng.randrange(1, 15), rng.randrange(3, 15)
        t.px(x, y, th["g"][1])
        t.px(x - 1, y - 1, th["g"][1])
        t.px(x + 1, y - 1, th["g"][1])
    return t


def pebbles(th, rng):
    t = floor(th, rng, 5, th["g"][1])
    for _ in range(5):
        x, y = rng.randrange(1, 14), rng.randrange(1, 15)
        t.rect(x, y, x + 1, y, th["g"][2])
        t.px(x, y + 1, th["g"][1])
        t.px(x + 1, y + 1, th["g"][1])
    return t


def flowers(th, rng, colour):
    t = floor(th, rng, 6, th["g"][1])
    for _ in range(4):
        x, y = rng.randrange(2, 14), rng.randrange(2, 14)
        for dx, dy in ((0, -1), (-1, 0), (1, 0), (0, 1)):
            t.px(x + dx, y + dy, colour)
        t.px(x, y, th["a"][1] if colour != th["a"][1] else th["g"][2])
    return t


def shadow_floor(th, rng):
    t = Tile(th["g"][0])
    for y in range(W):
        for x in range(W):
            if (x + y) % 2 == 0 and (y < 12 or x < 12):
                t.px(x, y, "7" if th is THEMES[7] else "0")
    return t


def feature_floor(th, rng, stage):
    t = floor(th, rng, 6, th["g"][1])
    if stage in (2, 6):  # toadstool
        t.disc(8, 7, 4, "4", 2)
        t.px(6, 6, "f"); t.px(9, 5, "f")
        t.rect(7, 9, 9, 12, "f")
    elif stage == 4:  # a crack across old stones
        t.line(2, 3, 7, 8, "0"); t.line(7, 8, 13, 10, "0"); t.line(7, 8, 8, 14, "0")
    elif stage == 5:  # a starfish
        for dx, dy in ((0, -4), (-4, -1), (4, -1), (-3, 4), (3, 4)):
            t.line(8, 8, 8 + dx, 8 + dy, "c")
        t.px(8, 8, "4")
    elif stage == 7:  # footprints in the snow
        for x, y in ((4, 12), (9, 9), (5, 6), (10, 3)):
            t.rect(x, y, x + 1, y + 2, th["g"][1])
    elif stage == 8:  # a brass grate set in the floor
        t.frame(4, 4, 11, 11, "6")
        for x in (6, 8, 10):
            t.line(x, 5, x, 10, "0")
    else:  # fallen leaves
        for _ in range(6):
            x, y = rng.randrange(2, 14), rng.randrange(2, 14)
            t.rect(x, y, x + 1, y, rng.choice("c4"))
    return t


def edge_xy(side, i, d):
    """The pixel d in from the given side of the tile, at position i along it."""
    return {"left": (d, i), "right": (15 - d, i), "above": (i, d), "below": (i, 15 - d)}[side]


def ragged_edge(t, side, g, base):
    """A strip of ground along one side, its inner edge ragged and outlined in the dark shade."""
    for i in range(W):
        depth = base + (1 if (i * 7) % 5 == 0 else 0) - (1 if (i * 3) % 7 == 0 and base < 4 else 0)
        for d in range(depth):
            t.px(*edge_xy(side, i, d), g[0])
        t.px(*edge_xy(side, i, depth), g[1])


def path_tile(th, rng, edge):
    t = Tile(th["p"][0])
    for _ in range(12):
        t.px(rng.randrange(W), rng.randrange(W), rng.choice(th["p"][1:]))
    if edge:
        ragged_edge(t, edge, th["g"], 3)
    return t


# ---- Scenery --------------------------------------------------------------------------------------

def on_ground(th, rng):
    return floor(th, rng, 5, th["g"][1])


def draw_object(kind, th, rng):
    t = on_ground(th, rng)
    o, od, ol = th["o"]
    tr, trd = th["t"]
    if kind in ("tree", "oaklet"):
        t.rect(7, 10, 8, 15, tr); t.px(8, 11, trd)
        t.disc(8, 6, 6, o, 5); t.disc(6, 4, 2, ol); t.px(11, 8, od); t.px(4, 8, od); t.px(9, 9, od)
    elif kind == "deadtree":
        t.rect(7, 5, 8, 15, "8"); t.line(7, 8, 3, 4, "8"); t.line(8, 6, 12, 2, "8")
        t.line(3, 4, 2, 1, "7"); t.line(12, 2, 14, 3, "7"); t.px(7, 12, "0")
    elif kind in ("reeds", "reeds2"):
        for x in (3, 6, 9, 12) if kind == "reeds" else (2, 5, 8, 11, 14):
            t.line(x, 15, x + (1 if x % 2 else -1), 3, "2" if th["g"][0] == "a" else "a")
            t.rect(x, 3, x, 6, "6")
    elif kind in ("pine", "pine2", "poplar"):
        snow = kind != "poplar" and th is THEMES[7]
        t.rect(7, 13, 8, 15, tr)
        for i in range(12):
            half = (i // 2) + 1 if kind != "poplar" else min(3, i // 3 + 1)
            t.rect(8 - half, 1 + i, 7 + half, 1 + i, o if (i % 4) < 3 else od)
        if snow:
            for i in (2, 6, 10):
                t.rect(8 - i // 2, i, 7 + i // 2 - 1, i, "f")
    elif kind in ("boulder", "snowrock", "block", "stump", "bigrock"):
        if kind == "stump":
            t.disc(8, 10, 5, "6", 3); t.disc(8, 8, 5, "e", 2); t.disc(8, 8, 2, "6", 1)
        elif kind == "block":
            t.rect(2, 4, 13, 14, "7"); t.rect(2, 4, 13, 5, "f"); t.rect(12, 5, 13, 14, "8")
            t.line(4, 9, 9, 9, "8"); t.px(6, 12, "2"); t.px(7, 12, "2")
        else:
            t.disc(8, 9, 6, "8", 5); t.disc(7, 8, 4, "7", 3); t.px(5, 6, "f")
            if kind == "snowrock":
                t.rect(4, 4, 11, 5, "f"); t.rect(3, 6, 12, 6, "f")
    elif kind in ("bush", "snowbush", "ivy"):
        t.disc(5, 10, 4, o); t.disc(11, 10, 4, o); t.disc(8, 6, 4, o)
        t.px(5, 9, od); t.px(10, 11, od); t.px(8, 5, ol); t.px(12, 9, ol)
        if kind == "bush":
            for x, y in ((6, 7), (10, 8), (4, 12)):
                t.px(x, y, th["a"][0])
        if kind == "snowbush":
            t.rect(5, 2, 10, 3, "f"); t.rect(2, 7, 4, 7, "f")
    elif kind in ("column", "pillar", "obelisk"):
        t.rect(4, 13, 11, 15, "8"); t.rect(5, 1, 10, 13, "7"); t.rect(5, 1, 6, 13, "f")
        t.rect(10, 1, 10, 13, "8"); t.rect(4, 0, 11, 1, "8")
        if kind == "column":
            t.rect(5, 0, 10, 3, th["g"][0]); t.line(5, 4, 10, 2, "8")
        if kind == "obelisk":
            t.rect(4, 0, 11, 0, th["g"][0]); t.px(5, 1, th["g"][0]); t.px(10, 1, th["g"][0]); t.px(8, 6, "2")
    elif kind in ("stalagmite", "stalagmite2"):
        w = 5 if kind == "stalagmite" else 3
        for y in range(2, 16):
            half = max(1, (y - 2) * w // 13)
            t.rect(8 - half, y, 7 + half, y, "6" if y % 3 else "8")
        t.line(8, 2, 8, 15, "e" if kind == "stalagmite" else "7")
    elif kind in ("crystal", "glow"):
        for x0, h, c in ((4, 9, "b"), (8, 13, "3"), (11, 7, "d")):
            t.rect(x0, 15 - h, x0 + 2, 14, c); t.px(x0 + 1, 15 - h - 1, c); t.px(x0, 15 - h, "f")
    elif kind == "palm":
        t.line(9, 15, 7, 5, "6"); t.line(10, 15, 8, 5, "e")
        for dx, dy in ((-6, 2), (6, 2), (-5, -3), (5, -3), (0, -4)):
            t.line(8, 5, 8 + dx, 5 + dy, "2")
        t.disc(8, 6, 1, "6")
    elif kind == "armour":
        t.disc(8, 3, 2, "7"); t.rect(6, 6, 10, 11, "7"); t.rect(7, 6, 8, 11, "f")
        t.rect(6, 12, 7, 15, "8"); t.rect(9, 12, 10, 15, "8"); t.line(12, 1, 12, 15, "6"); t.px(12, 0, "7")
    elif kind == "banner":
        t.rect(3, 1, 12, 1, "6"); t.rect(4, 2, 11, 12, "4"); t.rect(7, 4, 8, 9, "e")
        t.px(4, 13, "4"); t.px(6, 13, "4"); t.px(9, 13, "4"); t.px(11, 13, "4")
    elif kind == "brazier":
        t.rect(5, 9, 10, 11, "8"); t.rect(7, 12, 8, 15, "8"); t.disc(8, 6, 3, "c", 3)
        t.disc(8, 7, 2, "e", 2); t.px(8, 3, "f")
    elif kind in ("rocks", "rubble", "shells", "tussock", "barrels"):
        if kind == "barrels":
            for cx in (5, 11):
                t.rect(cx - 3, 5, cx + 2, 14, "6"); t.rect(cx - 3, 7, cx + 2, 7, "8"); t.rect(cx - 3, 12, cx + 2, 12, "8")
                t.rect(cx - 3, 4, cx + 2, 4, "e")
        elif kind == "tussock":
            t.disc(8, 10, 6, "2", 4); t.disc(8, 8, 4, "a", 3); t.line(3, 6, 5, 2, "a"); t.line(12, 6, 13, 2, "a")
        else:
            for cx, cy, r in ((5, 11, 3), (11, 10, 3), (8, 6, 3)):
                t.disc(cx, cy, r, "8" if kind != "shells" else "f"); t.px(cx - 1, cy - 1, "7" if kind != "shells" else "d")
    elif kind in ("cairn", "urn", "beehive", "mushrooms", "lighthouse", "fountain"):
        if kind == "cairn":
            t.disc(8, 13, 5, "8", 2); t.disc(8, 9, 4, "7", 2); t.disc(8, 5, 3, "8", 2); t.disc(8, 2, 1, "7")
        elif kind == "urn":
            t.disc(8, 9, 5, "6", 5); t.rect(6, 1, 10, 4, "6"); t.rect(5, 1, 11, 1, "e"); t.line(4, 9, 12, 9, "e")
        elif kind == "beehive":
            for i, y in enumerate(range(3, 15, 3)):
                t.rect(4 - i // 2, y, 11 + i // 2, y + 2, "e"); t.rect(4 - i // 2, y + 2, 11 + i // 2, y + 2, "6")
            t.rect(7, 11, 8, 13, "0")
        elif kind == "mushrooms":
            for cx, cy in ((5, 8), (11, 6), (9, 12)):
                t.disc(cx, cy, 3, "d", 1); t.rect(cx, cy + 1, cx, cy + 3, "7")
        elif kind == "lighthouse":
            t.rect(5, 3, 10, 15, "f"); t.rect(5, 6, 10, 7, "4"); t.rect(5, 11, 10, 12, "4"); t.rect(6, 0, 9, 2, "e")
        else:
            t.disc(8, 10, 6, "7", 4); t.disc(8, 10, 4, "9", 2); t.rect(7, 2, 8, 9, "7"); t.px(8, 1, "b"); t.px(6, 3, "b")
    elif kind in ("lilies", "pumpkins", "moss", "shells2", "ice", "rug"):
        if kind == "rug":
            t = Tile("4"); t.frame(1, 1, 14, 14, "e"); t.disc(8, 8, 3, "c")
        elif kind == "ice":
            t = Tile("b"); t.line(2, 3, 12, 12, "f"); t.line(8, 1, 5, 14, "9")
        else:
            colour = {"lilies": "d", "pumpkins": "c", "moss": "a", "shells2": "d"}[kind]
            t.rect(1, 2, 14, 14, th["g"][1])
            for cx, cy in ((4, 5), (11, 5), (7, 11), (12, 12), (3, 12)):
                t.disc(cx, cy, 1, colour); t.px(cx, cy - 2, "2")
    return t


def big_object(kind, th, rng):
    """A 2x2-tile piece of scenery; returns the four quarters (top-left, top-right, bottom-left,
    bottom-right)."""
    big = [[th["g"][0]] * 32 for _ in range(32)]
    r2 = random.Random(7)
    for _ in range(16):
        big[r2.randrange(32)][r2.randrange(32)] = th["g"][1]

    def disc(cx, cy, rx, ry, c):
        for y in range(32):
            for x in range(32):
                if ((x - cx) / (rx + 0.5)) ** 2 + ((y - cy) / (ry + 0.5)) ** 2 <= 1:
                    big[y][x] = c

    def rect(x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(31, y1) + 1):
            for x in range(max(0, x0), min(31, x1) + 1):
                big[y][x] = c

    o, od, ol = th["o"]
    if kind in ("willow", "oak"):
        rect(14, 20, 17, 31, th["t"][0]); rect(15, 22, 15, 30, th["t"][1])
        disc(16, 12, 14, 11, od); disc(15, 10, 12, 9, o); disc(11, 7, 4, 3, ol)
        if kind == "willow":
            for x in range(4, 29, 3):
                rect(x, 14, x, 24, o)
    elif kind in ("statue", "throne"):
        rect(6, 24, 25, 31, "8"); rect(8, 22, 23, 24, "7")
        if kind == "throne":
            rect(9, 2, 22, 21, "6"); rect(11, 4, 20, 21, "4"); rect(7, 12, 24, 14, "e"); disc(16, 4, 3, 3, "e")
        else:
            disc(16, 6, 4, 4, "7"); rect(11, 11, 20, 21, "7"); rect(11, 11, 12, 21, "f"); rect(8, 12, 10, 18, "7")
            rect(21, 12, 23, 18, "7")
    elif kind == "boat":
        disc(16, 20, 13, 6, "6"); rect(3, 14, 29, 17, th["g"][0]); rect(4, 18, 28, 19, "e")
        rect(15, 2, 16, 18, "6"); rect(17, 3, 26, 14, "f"); rect(17, 3, 26, 3, "7")
    elif kind == "crystalbig":
        for x0, h, c in ((4, 16, "3"), (10, 26, "b"), (18, 22, "d"), (24, 14, "b")):
            rect(x0, 31 - h, x0 + 5, 30, c); rect(x0 + 1, 30 - h, x0 + 4, 31 - h, c); rect(x0, 31 - h, x0 + 1, 30, "f")
    else:  # a great rock
        disc(16, 18, 14, 12, "8"); disc(14, 15, 11, 9, "7"); disc(10, 10, 3, 2, "f")
        rect(6, 8, 20, 9, "f")
    out = []
    for oy in (0, 16):
        for ox in (0, 16):
            t = Tile("0")
            for y in range(16):
                for x in range(16):
                    t.p[y][x] = big[oy + y][ox + x]
            out.append(t)
    return out


# ---- Blocks, items, rubble ------------------------------------------------------------------------

def block(th):
    b, bd, bl = th["b"]
    t = Tile(bd)
    t.rect(1, 1, 14, 14, b)
    t.rect(1, 1, 14, 1, bl); t.rect(1, 1, 1, 14, bl)
    t.rect(2, 14, 14, 14, "0"); t.rect(14, 2, 14, 14, "0")
    t.rect(4, 4, 11, 11, bd); t.rect(5, 5, 10, 10, b); t.px(5, 5, bl)
    return t


def item(kind, th, rng):
    t = plain_floor(th)
    if kind == "coin":
        t.disc(8, 8, 6, "6"); t.disc(8, 8, 5, "e"); t.disc(8, 8, 3, "6"); t.rect(7, 5, 8, 11, "e"); t.px(6, 5, "f")
    elif kind == "socket":
        b, bd, bl = th["b"]
        t.rect(2, 2, 13, 13, bd); t.rect(4, 4, 11, 11, "0"); t.rect(2, 2, 13, 2, bl)
    elif kind == "bomb":
        t.disc(8, 9, 5, "0"); t.px(6, 7, "7"); t.line(10, 4, 12, 1, "6"); t.px(13, 1, "e"); t.px(12, 0, "c")
    elif kind == "hourglass":
        t.rect(4, 1, 11, 2, "6"); t.rect(4, 13, 11, 14, "6")
        for i in range(5):
            t.rect(5 + i, 3 + i, 10 - i, 3 + i, "b"); t.rect(5 + i, 12 - i, 10 - i, 12 - i, "b")
        t.rect(6, 10, 9, 12, "e"); t.px(7, 7, "e")
    elif kind == "heart":
        t.disc(5, 6, 3, "4"); t.disc(10, 6, 3, "4")
        for i in range(6):
            t.rect(2 + i, 8 + i, 13 - i, 8 + i, "4")
        t.px(5, 5, "f"); t.px(4, 6, "c")
    elif kind == "portal":
        t.disc(8, 8, 6, "1"); t.disc(8, 8, 4, "9"); t.disc(8, 8, 2, "f")
        t.line(8, 3, 8, 12, "1"); t.line(8, 3, 5, 6, "1"); t.line(8, 3, 11, 6, "1")
    elif kind == "taken":
        # Scuffed ground: the block's footprint, darker, with a few grains left over.
        scuff = random.Random(23)
        for y in range(2, 14):
            for x in range(2, 14):
                if scuff.random() < 0.3:
                    t.px(x, y, "7" if th is THEMES[7] else "0")
        for x, y in ((5, 6), (9, 4), (11, 10), (6, 11)):
            t.px(x, y, th["g"][2])
    return t


def rubble(th, part):
    t = plain_floor(th)
    b, bd, bl = th["b"]
    stones = {"left": ((4, 6), (10, 10), (12, 3)), "middle": ((3, 4), (8, 9), (12, 12), (5, 13)),
              "right": ((3, 3), (6, 10), (11, 7))}[part]
    for cx, cy in stones:
        t.rect(cx - 2, cy - 1, cx + 1, cy + 1, b); t.rect(cx - 2, cy - 1, cx + 1, cy - 1, bl)
        t.rect(cx - 2, cy + 2, cx + 1, cy + 2, bd)
    return t


# ---- Walls, gate, water, planks ---------------------------------------------------------------------

def rock(th):
    # Bare rock for the caves and the mountain cliffs: lumps with light tops and dark seams.
    w, wd, wl = th["w"]
    t = Tile(w)
    rng = random.Random(ord(th["name"][4]))
    for _ in range(7):
        cx, cy = rng.randrange(16), rng.randrange(16)
        t.disc(cx, cy, rng.randint(2, 4), wd, rng.randint(1, 3))
        t.disc(cx - 1, cy - 1, 1, wl, 1)
    for _ in range(3):
        x, y = rng.randrange(16), rng.randrange(16)
        t.line(x, y, x + rng.randint(-3, 3), y + 4, wd)
    return t


def bricks(th):
    if th.get("rock"):
        return rock(th)
    w, wd, wl = th["w"]
    t = Tile(w)
    for y in range(0, 16, 4):
        t.rect(0, y + 3, 15, y + 3, wd)
        off = 0 if (y // 4) % 2 == 0 else 4
        for x in range(off, 16, 8):
            t.rect(x, y, x, y + 2, wd)
        t.rect(0, y, 15, y, wl) if y == 0 else None
    return t


def battlements(th):
    t = bricks(th)
    t.rect(0, 0, 15, 4, th["g"][1])
    t.rect(2, 0, 6, 4, th["w"][0]); t.rect(10, 0, 14, 4, th["w"][0])
    t.rect(2, 0, 6, 0, th["w"][2]); t.rect(10, 0, 14, 0, th["w"][2])
    return t


def tower_edge(th, side):
    t = bricks(th)
    x0 = 10 if side == "right" else 0
    t.rect(x0, 0, x0 + 5, 15, th["w"][2])
    t.rect(x0 + (0 if side == "right" else 5), 0, x0 + (0 if side == "right" else 5), 15, th["w"][1])
    return t


def torch_wall(th):
    t = bricks(th)
    t.rect(7, 7, 8, 13, "6"); t.disc(8, 4, 2, "c", 3); t.disc(8, 5, 1, "e", 1)
    return t


def window_wall(th):
    t = bricks(th)
    t.rect(5, 3, 10, 12, "0"); t.rect(5, 3, 10, 3, th["w"][2]); t.line(7, 4, 7, 12, th["w"][1])
    t.disc(8, 3, 2, "0", 1)
    return t


def gate(th, half, state):
    """Gate halves: state 'closed', 'half' or 'open'."""
    t = bricks(th)
    g, gd = th["gate"]
    t.rect(0, 0, 15, 2, th["w"][1])
    if state == "open":
        t.rect(0, 3, 15, 15, "0")
        t.rect(0 if half == "left" else 14, 3, 1 if half == "left" else 15, 15, g)
        for y in range(5, 16, 4):
            t.rect(2, y, 13, y, "8")
        return t
    opened = 5 if state == "half" else 0
    for x in range(16):
        inner = x if half == "right" else 15 - x
        if inner < opened:
            t.rect(x, 3, x, 15, "0")
        else:
            t.rect(x, 3, x, 15, g if x % 4 else gd)
    for y in (6, 12):
        t.rect(0, y, 15, y, "8")
    return t


def water_gate(th, half, state):
    """Stage 5's gate halves: the gate stands alone in the lake, so each half carries its own
    stone pier on the outer side and the lintel over the doors. state: closed, half, open."""
    t = Tile("7")
    g, gd = th["gate"]
    t.rect(0, 0, 15, 0, "f"); t.rect(0, 2, 15, 2, "8")
    t.rect(0, 0, 0, 15, "f"); t.rect(3, 3, 3, 15, "8")
    for y in (7, 12):
        t.rect(0, y, 2, y, "8")
    opened = {"closed": 0, "half": 5, "open": 12}[state]
    for x in range(4, 16):
        inner = 15 - x  # from the middle of the gate outwards
        if inner < opened:
            t.rect(x, 3, x, 15, "0")
        else:
            t.rect(x, 3, x, 15, g if x % 4 else gd)
    if state != "open":
        for y in (6, 12):
            t.rect(4, y, 15 - opened, y, "8")
    for x in range(0, 4, 2):
        t.px(x, 15, th["q"][2])  # the lake laps at the pier's foot
    if half == "right":
        t.p = [row[::-1] for row in t.p]
    return t


def water(th, rng):
    q, ql, qd = th["q"]
    t = Tile(q)
    for _ in range(4):
        x, y = rng.randrange(1, 13), rng.randrange(1, 15)
        t.rect(x, y, x + 2, y, ql)
    for _ in range(6):
        t.px(rng.randrange(W), rng.randrange(W), qd)
    return t


def sunken_step(th):
    """Stage 5: the gate's doorstep just under the lake's surface, where the players wade in
    at the stage's end; the kraken swims over it as over any water."""
    q, ql, qd = th["q"]
    t = water(th, random.Random(51))
    for y in range(4, 16):
        for x in range(16):
            if (x + 2 * y) % 4 == 0:
                t.px(x, y, qd)
    t.rect(0, 3, 15, 3, ql)
    for x in (2, 7, 12):
        t.rect(x, 7, x + 2, 7, ql)
    return t


def water_bank(th, rng, sides):
    t = water(th, rng)
    for s in sides:
        ragged_edge(t, {"top": "above", "bottom": "below"}.get(s, s), th["g"], 4)
    return t


def planks(th, across):
    t = Tile("6")
    for i in range(0, 16, 4):
        if across:
            t.rect(0, i + 3, 15, i + 3, "0"); t.px((i * 3) % 14 + 1, i + 1, "8")
        else:
            t.rect(i + 3, 0, i + 3, 15, "0"); t.px(i + 1, (i * 3) % 14 + 1, "8")
    if not across:
        t.rect(0, 0, 0, 15, th["q"][0]); t.rect(15, 0, 15, 15, th["q"][0])
    return t


def fence(th, post):
    t = on_ground(th, random.Random(3))
    w = th["t"][0]
    if post:
        t.rect(6, 2, 9, 15, w); t.rect(6, 2, 9, 2, "e" if w == "6" else "7"); t.rect(0, 5, 15, 6, w); t.rect(0, 10, 15, 11, w)
    else:
        t.rect(0, 5, 15, 6, w); t.rect(0, 10, 15, 11, w); t.rect(3, 3, 4, 14, w); t.rect(11, 3, 12, 14, w)
    return t


def hedge(th):
    o, od, ol = th["o"]
    t = on_ground(th, random.Random(5))
    t.rect(0, 3, 15, 13, od)
    for x in range(0, 16, 4):
        t.disc(x + 2, 6, 2, o); t.px(x + 1, 5, ol)
    t.rect(0, 13, 15, 13, "0")
    return t


def log(th):
    t = on_ground(th, random.Random(9))
    tr, trd = th["t"]
    t.rect(1, 6, 14, 11, tr); t.rect(1, 6, 14, 6, trd); t.rect(1, 11, 14, 11, trd)
    t.disc(14, 8, 2, "e", 2); t.px(14, 8, trd)
    return t


def signpost(th):
    t = on_ground(th, random.Random(11))
    t.rect(7, 6, 8, 15, "6"); t.rect(2, 2, 12, 6, "e"); t.px(13, 3, "e"); t.px(13, 4, "e"); t.px(14, 4, "e")
    t.rect(3, 4, 10, 4, "6")
    return t


# ---- Stage-only pictures ----------------------------------------------------------------------------

def hole(th, part):
    """Stage 6's ground hole pieces: 'bottom' (the growing end), 'middle', 'top'."""
    t = Tile(th["g"][0])
    t.rect(3, 0, 12, 15, "0")
    t.rect(2, 0, 2, 15, th["g"][1]); t.rect(13, 0, 13, 15, th["g"][1])
    if part == "top":
        t.rect(2, 0, 13, 3, th["g"][0]); t.rect(4, 3, 11, 3, th["g"][1])
        t.px(1, 1, th["g"][2]); t.px(14, 2, th["g"][2])
    if part == "bottom":
        t.rect(2, 12, 13, 15, th["g"][0]); t.rect(4, 11, 11, 12, "6")
        for x in (3, 6, 9, 12):
            t.px(x, 13, "6")
    if part == "middle":
        for y in (3, 9):
            t.px(4, y, "8"); t.px(11, y + 3, "8")
    return t


def jamb(th, side):
    """Stage 8: the stone frame of the princess's door in the wall beside it (side: the door's
    left or right)."""
    t = bricks(th)
    x0 = 11 if side == "left" else 0
    t.rect(x0, 0, x0 + 4, 15, "7")
    t.rect(x0, 0, x0, 15, "f") if side == "left" else t.rect(x0 + 4, 0, x0 + 4, 15, "f")
    t.rect(x0 + 4, 0, x0 + 4, 15, "8") if side == "left" else t.rect(x0, 0, x0, 15, "8")
    for y in (3, 11):
        t.rect(x0, y, x0 + 4, y, "8")
    return t


def portcullis(th, state):
    """Stage 8: the door itself, an iron grating over the passage floor (the plain floor, which
    the opened door shows); state closed, or raising with its spiked foot halfway up the cell."""
    t = plain_floor(th)
    bottom = 15 if state == "closed" else 7
    for x in (1, 5, 9, 13):
        t.rect(x, 0, x, bottom, "7"); t.rect(x + 1, 0, x + 1, bottom, "0")
        if state != "closed":
            t.px(x, bottom + 1, "f")
    for y in (3, 11):
        if y < bottom:
            t.rect(0, y, 15, y, "8")
    return t


def lintel(th, part):
    """Stage 8: the stone lintel over the door, part left, middle (with the keystone and the
    slot the grating rises into) or right."""
    t = bricks(th)
    if part == "middle":
        t.rect(0, 9, 15, 15, "7"); t.rect(0, 9, 15, 9, "f"); t.rect(0, 15, 15, 15, "0")
        t.rect(6, 6, 9, 14, "7"); t.rect(6, 6, 9, 6, "f"); t.rect(6, 6, 6, 14, "8"); t.rect(9, 6, 9, 14, "8")
        return t
    x0 = 11 if part == "left" else 0
    t.rect(x0, 9, x0 + 4, 15, "7"); t.rect(x0, 9, x0 + 4, 9, "f")
    return t


# Stage 8's captive: her picture is drawn at x 223, y 23 until the ending opens her door, over
# map column 14, rows 1 and 2 (x 224, y 16); the barred window is drawn in those two cells and,
# the same to the pixel, in her picture, with her behind the bars. Window rows in the picture's
# own coordinates: 16 x 24, its column 0 left to the wall (x 223 lies in column 13).
PRINCESS_AT = (223 - 14 * 16, 23 - 16)

PRINCESS_BEHIND_BARS = [  # her head and shoulders, from her other pictures; '.' is the room behind
    ".....0eeee0.....",
    "....0e0e0e0.....",
    "....0eeeeee0....",
    "...0eccccce0....",
    "...0ec0cc0ce0...",
    "...0eccccccce0..",
    "...0eecc4cce0...",
    "....0eecccee0...",
    "...0c0dddd0c0...",
    "..0cc0dffd0cc0..",
    "..0c0ddffdd0c0..",
    "...0dddddddd0...",
    "...0dddddddd0...",
    "..0dddd5ddddd0..",
    "..0dddddddddd0..",
    "..0ddddd5dddd0..",
]


def barred_window(with_princess):
    """The window as a 16 x 24 picture, '.' outside it (the wall shows there)."""
    p = [["."] * 16 for _ in range(24)]

    def put(x, y, c):
        if 0 <= x < 16 and 0 <= y < 24:
            p[y][x] = c

    for y in range(24):
        for x in range(1, 16):
            put(x, y, "7")
    for x in range(1, 16):
        put(x, 0, "f")
    for y in range(24):
        put(1, y, "f"); put(15, y, "8")
    for y in range(2, 20):  # the room behind, its top corners rounded into an arch
        for x in range(2, 15):
            if not ((y == 2 and x in (2, 3, 13, 14)) or (y == 3 and x in (2, 14))):
                put(x, y, "0")
    if with_princess:
        for dy, row in enumerate(PRINCESS_BEHIND_BARS):
            for x, c in enumerate(row):
                y = dy + 4
                if c != "." and p[y][x + 1] == "0":
                    put(x + 1, y, c)
    for x in (4, 8, 12):
        for y in range(3, 20):
            put(x, y, "7")
    if with_princess:
        put(4, 14, "c"); put(12, 14, "c")  # her hands on the bars
    for x in range(1, 16):  # the sill
        put(x, 20, "f"); put(x, 23, "8")
    return ["".join(r) for r in p]


def window_cells(th):
    """The empty barred window as the two map cells it fills: (top, bottom)."""
    top, bottom = bricks(th), bricks(th)
    ox, oy = PRINCESS_AT
    for y, row in enumerate(barred_window(False)):
        for x, c in enumerate(row):
            cx, cy = x + ox, y + oy
            if c != "." and 0 <= cx < 16:
                (top if cy < 16 else bottom).px(cx, cy % 16, c)
    return top, bottom


def castle_rubble(th, part):
    """Stage 8's solid rubble pieces: broken masonry heaped up (not walkable)."""
    t = plain_floor(th)
    w, wd, wl = "7", "8", "f"
    heaps = {"upper-left": ((5, 9, 5), (11, 12, 4)), "upper-right": ((10, 9, 5), (4, 12, 4)),
             "lower-right": ((8, 8, 6), (12, 3, 3))}[part]
    for cx, cy, r in heaps:
        t.disc(cx, cy, r, w, r - 1); t.disc(cx - 1, cy - 1, r - 2, wl, max(1, r - 3)); t.px(cx + 1, cy + 1, wd)
    return t
