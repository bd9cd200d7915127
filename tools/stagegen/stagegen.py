#!/usr/bin/env python3
"""Writes the reviewable sources of stages 2 to 8's tiles, all eight maps and all eight spawn
lists into data/. Run from anywhere: python3 tools/stagegen/stagegen.py

The written files are the sources (datac compiles them as before); this script is only how they
were drawn. Stage 1's tiles are hand-drawn and not touched.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import maps as M  # noqa: E402
import tiles  # noqa: E402
import tilesets  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


# ---- Maps ---------------------------------------------------------------------------------------

def common(st, waypoints, width=3):
    st.ground(0, M.ROWS - 1)
    st.make_lane(waypoints, width)
    st.start_area()
    st.open_area(3, 11)


def finish(st):
    st.castle_top()
    return st


def stage1():
    st = M.Stage(1, 11)
    common(st, [(135, 10), (118, 10), (104, 4), (92, 4), (80, 13), (66, 15), (52, 8), (40, 3), (28, 9), (16, 15), (11, 10), (3, 10)])
    st.lane_path(12, 123, 5)
    st.scatter(112, 123, [M.TREE, M.BUSH, M.FLOWERBED, M.BOULDER], 0.25)
    st.fence_row(110); st.fence_row(106)
    st.scatter(96, 104, [M.SPECIAL, M.BOULDER2, M.SIGN], 0.15)
    st.river(88, 2)
    st.blocks(74, 86, 14)
    st.pocket(78, "right", M.LIFE)
    st.scatter(56, 72, [M.TREE, M.PINE, M.BUSH, M.ROCKS], 0.35)
    st.bigs(56, 72, 3)
    st.hedges(42, 54, 4)
    st.pond(30, 12, 5, 8)
    st.scatter(30, 40, [M.TREE, M.LOG, M.BOULDER], 0.2)
    st.blocks(16, 28, 10)
    st.pocket(20, "left", M.EXIT)
    st.wall_row(13)
    for r in range(30, 120, 9):
        st.hidden(r, min(st.lane[r]), M.HIDDEN)
    return finish(st)


def stage2():  # the fen: boardwalks over open water, reed beds, drowned trees
    st = M.Stage(2, 22)
    common(st, [(135, 10), (120, 10), (106, 15), (94, 15), (80, 5), (68, 4), (54, 12), (42, 16), (30, 7), (18, 10), (3, 10)])
    st.scatter(112, 123, [M.BUSH, M.PINE, M.ROCKS], 0.3)
    st.pond(112, 0, 8, 7)
    for top in (98, 36):
        st.river(top, 3, bridge=M.PLANKS_UP)
    st.scatter(100, 123, [M.BUSH, M.BUSH, M.PINE], 0.25)  # reed beds
    st.scatter(84, 96, [M.TREE, M.PINE, M.BUSH, M.SPECIAL], 0.35)
    st.bigs(84, 96, 2)
    st.blocks(66, 82, 12)
    st.pocket(70, "right", M.LIFE)
    st.marsh(42, 56, [M.PINE, M.BUSH])
    st.pond(20, 0, 10, 5); st.pond(18, 15, 9, 5)
    st.blocks(14, 32, 10)
    st.pocket(26, "right", M.EXIT)
    for r in range(24, 120, 8):
        st.hidden(r, max(st.lane[r]), M.HIDDEN)
    return finish(st)


def stage3():  # the autumn hills: hedgerows, fenced fields, a ford and an orchard
    st = M.Stage(3, 33)
    common(st, [(135, 10), (122, 10), (110, 3), (100, 3), (86, 16), (76, 16), (64, 9), (52, 3), (40, 14), (26, 14), (14, 10), (3, 10)])
    st.lane_path(12, 123, 5)
    st.hedges(102, 118, 4)
    for r in range(86, 99, 2):  # the orchard: fruit trees in rows, poplars at its ends
        for c in range(r % 4 // 2, M.COLS, 3):
            if st.free(r, c):
                st.set(r, c, M.PINE if c in (0, 1, 18, 19) else M.TREE)
    st.river(80, 1, bridge=M.DECK)
    st.fence_row(74); st.fence_row(70); st.fence_row(66)
    st.blocks(54, 64, 12)
    st.pocket(58, "left", M.LIFE)
    st.scatter(42, 52, [M.SPECIAL, M.BOULDER, M.FLOWERBED, M.BOULDER2], 0.25)
    st.hedges(28, 40, 3)
    st.blocks(14, 26, 10, items=(M.BLOCK, M.COIN, M.COIN, M.BOMB, M.HOURGLASS, M.SOCKET))
    st.pocket(18, "right", M.EXIT)
    for r in range(20, 120, 10):
        st.hidden(r, min(st.lane[r]), M.HIDDEN)
    return finish(st)


def stage4():  # the ruins: broken walls with one gap each, avenues of columns, fallen stones
    st = M.Stage(4, 44)
    common(st, [(135, 10), (124, 10), (112, 16), (100, 16), (88, 9), (76, 2), (64, 2), (52, 11), (40, 17), (28, 12), (16, 6), (11, 10), (3, 10)])
    st.lane_path(12, 123, 5)
    for r in (118, 96, 72, 48, 22):
        st.wall_row(r)
    for r in range(100, 116, 3):
        for c in range(1, 20, 4):
            if st.free(r, c):
                st.set(r, c, M.TREE)
    st.scatter(76, 94, [M.ROCKS, M.BOULDER, M.BUSH, M.PINE], 0.3)
    st.bigs(76, 94, 2)
    st.blocks(52, 70, 16)
    st.pocket(60, "right", M.LIFE)
    st.scatter(26, 46, [M.ROCKS, M.SPECIAL, M.BOULDER2, M.TREE], 0.3)
    st.blocks(12, 20, 8)
    st.pocket(14, "left", M.EXIT)
    for r in range(26, 120, 7):
        st.hidden(r, max(st.lane[r]), M.HIDDEN)
    return finish(st)


def stage5():  # the lake shore: dunes, piers over inlets, boats; the lake at the top
    st = M.Stage(5, 55)
    common(st, [(135, 10), (120, 10), (108, 3), (96, 3), (84, 15), (72, 15), (60, 7), (48, 13), (36, 4), (24, 9), (13, 9), (6, 9)])
    st.open_area(6, 12)
    st.scatter(112, 123, [M.ROCKS, M.BUSH, M.TREE], 0.2)
    st.pond(100, 8, 9, 12)
    st.pond(88, 0, 6, 12)
    st.scatter(74, 86, [M.TREE, M.ROCKS, M.BOULDER, M.FLOWERBED], 0.3)
    st.bigs(74, 86, 3)
    st.river(64, 3, bridge=M.PLANKS_UP)
    st.blocks(50, 62, 12)
    st.pocket(54, "right", M.LIFE)
    st.pond(38, 13, 8, 7)
    st.scatter(26, 46, [M.TREE, M.PINE, M.SPECIAL], 0.25)
    st.blocks(14, 24, 9)
    st.pocket(18, "left", M.EXIT)
    for r in range(28, 120, 9):
        st.hidden(r, min(st.lane[r]), M.HIDDEN)
    finish(st)
    # The lake under the castle wall, the gate standing in it: the kraken swims and shows in
    # rows 1 to 4, across columns 0 to 18, so they are open water all across but for the gate
    # and its doorstep under the surface; the stage end lays its rubble causeway over rows 4 to
    # 7 of columns 8 to 10, and the players wade over the doorstep into the gate.
    for c in range(M.COLS):
        for r in (1, 2, 3, 4):
            st.set(r, c, M.WATER)
        st.set(5, c, M.BANK_BELOW)
    st.set(2, 9, M.GATE_L); st.set(2, 10, M.GATE_R)
    st.set(3, 9, M.DOORSTEP); st.set(3, 10, M.DOORSTEP)
    return st


def stage6():  # the caves: narrow passages in the rock, an underground stream, crystal halls
    st = M.Stage(6, 66)
    common(st, [(135, 10), (122, 10), (112, 5), (100, 5), (90, 14), (78, 14), (66, 6), (54, 6), (44, 15), (32, 12), (22, 4), (14, 2), (3, 2)], width=4)
    st.open_area(3, 12)
    st.side_walls(110, 123, M.WALL, (1, 3))
    st.scatter(94, 108, [M.TREE, M.PINE, M.BUSH], 0.4)
    st.river(86, 2, bridge=M.PLANKS_UP)
    st.side_walls(68, 84, M.WALL, (1, 2))
    st.blocks(56, 66, 12)
    st.pocket(60, "right", M.LIFE)
    st.scatter(36, 54, [M.BUSH, M.BUSH, M.TREE, M.ROCKS], 0.35)
    st.bigs(36, 54, 3)
    st.side_walls(16, 32, M.WALL, (2, 4))
    st.pocket(28, "left", M.EXIT)
    for r in range(20, 120, 8):
        st.hidden(r, max(st.lane[r]), M.HIDDEN)
    return finish(st)


def stage7():  # the snowy pass: cliffs closing in, a frozen lake, pine woods and fallen logs
    st = M.Stage(7, 77)
    common(st, [(135, 10), (124, 10), (112, 15), (100, 15), (88, 6), (76, 6), (64, 14), (52, 14), (40, 5), (28, 10), (16, 15), (11, 10), (3, 10)])
    st.lane_path(12, 123, 5)
    st.scatter(112, 123, [M.PINE, M.PINE, M.BOULDER], 0.35)
    st.side_walls(90, 110, M.WALL, (0, 2))
    st.pond(78, 0, 9, 6); st.pond(76, 11, 10, 9)
    st.scatter(58, 74, [M.TREE, M.PINE, M.LOG, M.BOULDER2], 0.4)
    st.bigs(58, 74, 3)
    st.blocks(44, 56, 12)
    st.pocket(48, "left", M.LIFE)
    st.side_walls(30, 42, M.WALL, (0, 2))
    st.scatter(14, 28, [M.PINE, M.ROCKS, M.SPECIAL], 0.3)
    st.blocks(14, 24, 6)
    st.pocket(20, "right", M.EXIT)
    for r in range(24, 120, 9):
        st.hidden(r, min(st.lane[r]), M.HIDDEN)
    return finish(st)


def stage8():  # the castle: corridors, pillared halls, the courtyard fountain, the throne room
    st = M.Stage(8, 88)
    common(st, [(135, 10), (124, 10), (112, 4), (100, 4), (88, 15), (76, 15), (64, 9), (50, 9), (38, 15), (26, 4), (14, 9), (4, 9)])
    st.open_area(4, 11)
    st.lane_path(12, 123, 5)
    for r in range(4, 12):
        for c in (8, 9, 10):
            st.set(r, c, 5)  # the carpet runs on to the cage
    st.side_walls(112, 123, M.WALL, (1, 2))
    for r in range(100, 111, 2):
        for c in (1, 6, 13, 18):
            if st.free(r, c):
                st.set(r, c, M.BOULDER)  # braziers between the pillars' rows
    st.scatter(88, 98, [M.BUSH, M.PINE, M.ROCKS], 0.3)
    st.wall_row(86, torches=True)
    st.blocks(66, 84, 14)
    st.pocket(72, "right", M.LIFE)
    st.pond(52, 2, 6, 5); st.pond(52, 13, 6, 5)
    st.scatter(40, 50, [M.BUSH, M.PINE, M.BOULDER], 0.3)
    st.wall_row(36, torches=True)
    st.bigs(16, 30, 2)
    st.scatter(16, 30, [M.ROCKS, M.BUSH, M.BOULDER], 0.25)
    st.blocks(14, 30, 8)
    for r in range(20, 120, 9):
        st.hidden(r, max(st.lane[r]), M.HIDDEN)
    return finish(st)


BUILDERS = [stage1, stage2, stage3, stage4, stage5, stage6, stage7, stage8]
NAMES = ["the meadow", "the fen", "the autumn hills", "the ruins", "the lake shore", "the caves",
         "the snowy pass", "the castle"]

KEYS = [
    ("0", 0x00, "floor, specks (stage 8: cage opening, never in a map)"),
    ("1", 0x01, "floor with small flowers"),
    ("2", 0x02, "floor with tufts"),
    ("3", 0x03, "floor with pebbles (stage 8: its plain floor)"),
    ("_", 0x04, "plain floor (hidden cells look like it)"),
    ("5", 0x05, "path (stage 6: a floor)"),
    ("6", 0x06, "path, ground on its left"),
    ("7", 0x07, "path, ground on its right"),
    ("8", 0x08, "path, ground above it"),
    ("9", 0x09, "path, ground below it"),
    ("a", 0x0A, "floor with a small feature"),
    ("~", 0x0B, "floor in deep shadow (stage 5: the gate's doorstep under water)"),
    ("c", 0x0C, "floor with a second kind of flower"),
    ("&", 0x0D, "scenery: tree, dead tree, column, stalagmite, pine"),
    ("T", 0x0E, "scenery: boulder, stump, block of stone, brazier"),
    ("P", 0x0F, "scenery: bush, reeds, ivy, crystals, armour"),
    ("o", 0x10, "block"),
    ("b", 0x11, "block hiding 100 points"),
    ("B", 0x12, "block hiding nothing"),
    ("m", 0x13, "block hiding a screen clear"),
    ("$", 0x14, "block hiding a time stop"),
    ("n", 0x15, "hidden extra life"),
    ("x", 0x16, "hidden stage exit"),
    ("*", 0x17, "hidden block"),
    ("t", 0x1F, "closed gate, left (stage 8: the lintel over the princess's door, left)"),
    ("L", 0x20, "closed gate, right (stage 8: the lintel over the princess's door, right)"),
    ("X", 0x21, "wall with a torch"),
    ("h", 0x22, "planks, running up"),
    ("d", 0x23, "deck, planks across"),
    ("W", 0x24, "wall"),
    ("w", 0x25, "wall top"),
    ("G", 0x26, "tower edge, right"),
    ("H", 0x27, "tower edge, left"),
    ("g", 0x28, "water"),
    ("[", 0x29, "water, bank on the left"),
    ("]", 0x2A, "water, bank on the right"),
    ("q", 0x2B, "water, bank above"),
    ("r", 0x2C, "water, bank below"),
    ("(", 0x2D, "water, bank around its top-left"),
    (")", 0x2E, "water, bank around its top-right"),
    ("{", 0x2F, "water, bank around its bottom-left"),
    ("}", 0x30, "water, bank around its bottom-right"),
    ("s", 0x31, "scenery: pine, poplar, obelisk, banner"),
    ("A", 0x32, "big scenery (2x2), top-left"),
    ("C", 0x33, "big scenery (2x2), top-right"),
    ("D", 0x34, "big scenery (2x2), bottom-left"),
    ("E", 0x35, "big scenery (2x2), bottom-right"),
    ("f", 0x36, "fence (stage 8: the lintel over the princess's door, middle)"),
    ("+", 0x37, "fence post (stage 8: the princess's barred window, upper half)"),
    ("R", 0x38, "scenery: rocks, shells, barrels"),
    ("e", 0x39, "hedge (stage 8: the princess's barred window, lower half)"),
    ("l", 0x3A, "fallen log"),
    ("%", 0x3B, "special scenery: well, cairn, beehive, urn"),
    ("S", 0x3C, "signpost"),
    ("F", 0x3D, "flower bed (stage 8: the princess's closed door, left jamb)"),
    ("M", 0x3E, "wall with a window (stage 8: the princess's closed door, its grating)"),
    ("K", 0x3F, "second boulder (stage 8: the princess's closed door, right jamb)"),
]


def keys():
    assert len({k[0] for k in KEYS}) == len(KEYS)
    return KEYS


def stages_source():
    ks = keys()
    char = {code: ch for ch, code, _ in ks}
    out = ["# Stage maps: 136 rows of 20 tiles each, row 0 (the top, where the stage ends and the gate",
           "# stands in row 2, columns 9 and 10; on stage 8 the princess's door fills rows 2 and 3,",
           "# columns 8 to 10) first. Every map character has a key line with its tile code in hex;",
           "# what a code shows is the stage's own picture of that role.",
           "# Written by tools/stagegen (python3 tools/stagegen/stagegen.py).",
           ""]
    for ch, code, what in ks:
        out.append("key %s %02x %s" % (ch, code, what))
    for i, build in enumerate(BUILDERS):
        st = build()
        out.append("")
        out.append("= %d %s" % (i + 1, NAMES[i]))
        for row in st.rows():
            out.append("".join(char[t] for t in row))
    return "\n".join(out) + "\n"


# ---- Spawn lists ----------------------------------------------------------------------------------

def spawn_lists():
    """Waves per stage: (kind, count, gap between members, power, pause after the wave).
    Powers fall and pauses shorten from stage to stage; vampires come in formations (runs with
    a gap of 1)."""
    V = "vampir"
    W1 = "vampir1"
    lists = {
        1: [("sphere", 3, 6, 90, 14), ("cloud", 2, 8, 0, 12), (V, 4, 1, 90, 24), ("knight", 2, 10, 80, 14),
            ("prot", 1, 1, 0, 20), ("carlson", 2, 12, 90, 16), ("sphere", 3, 5, 80, 14), (V, 3, 1, 80, 26),
            ("gun", 1, 1, 0, 20), ("cloud", 3, 6, 0, 14), ("knight", 3, 8, 70, 18), (V, 5, 1, 80, 26),
            ("carlson", 2, 10, 70, 16), ("prot", 1, 1, 0, 20), ("sphere", 4, 5, 70, 30)],
        2: [("sphere", 3, 5, 80, 12), (W1, 4, 1, 80, 22), ("daemon", 2, 10, 80, 14), ("cloud", 2, 6, 0, 10),
            ("gun", 1, 1, 0, 16), ("mine", 2, 12, 80, 14), (V, 4, 1, 75, 22), ("knight", 3, 8, 70, 14),
            ("prot", 1, 1, 0, 16), ("carlson", 3, 8, 70, 14), (W1, 5, 1, 70, 24), ("daemon", 3, 8, 70, 14),
            ("mine", 2, 10, 70, 16), ("gun", 1, 1, 0, 14), ("sphere", 4, 5, 70, 24)],
        3: [("skeleton", 2, 12, 70, 12), (V, 4, 1, 70, 20), ("hag", 1, 1, 60, 24), ("sphere", 3, 5, 70, 10),
            ("prot", 1, 1, 0, 14), ("knight", 3, 7, 60, 12), ("daemon", 3, 7, 65, 12), (W1, 5, 1, 65, 20),
            ("gun", 1, 1, 0, 14), ("hag", 2, 16, 50, 14), ("skeleton", 3, 9, 60, 12), ("mine", 3, 8, 60, 12),
            ("carlson", 3, 7, 60, 12), ("prot", 1, 1, 0, 12), (V, 6, 1, 60, 26)],
        4: [("jball", 3, 8, 60, 10), ("chaos", 2, 10, 60, 12), (V, 5, 1, 60, 18), ("skeleton", 2, 10, 60, 10),
            ("gun", 1, 1, 0, 12), ("hag", 2, 14, 50, 12), ("knight", 4, 6, 55, 10), ("jball", 3, 7, 55, 10),
            ("prot", 1, 1, 0, 12), (W1, 5, 1, 55, 18), ("chaos", 3, 8, 55, 12), ("daemon", 3, 6, 55, 10),
            ("mine", 3, 7, 55, 10), ("gun", 1, 1, 0, 10), ("carlson", 4, 6, 55, 22)],
        5: [("walkingguy", 2, 10, 55, 10), ("monk", 2, 10, 55, 10), (V, 5, 1, 55, 16), ("jball", 3, 6, 50, 10),
            ("prot", 1, 1, 0, 10), ("hag", 2, 12, 45, 10), ("chaos", 3, 7, 50, 10), ("skeleton", 3, 8, 50, 10),
            ("gun", 1, 1, 0, 10), (W1, 6, 1, 50, 16), ("walkingguy", 3, 8, 50, 10), ("monk", 3, 8, 45, 10),
            ("knight", 4, 5, 45, 10), ("prot", 1, 1, 0, 10), ("daemon", 4, 5, 45, 10), (V, 6, 1, 45, 20)],
        6: [("ghost", 2, 12, 50, 10), ("skeleton", 3, 7, 45, 8), (W1, 6, 1, 45, 14), ("monk", 3, 7, 45, 8),
            ("gun", 1, 1, 0, 10), ("chaos", 3, 6, 45, 8), ("ghost", 3, 9, 45, 8), ("mine", 3, 6, 45, 8),
            ("prot", 1, 1, 0, 10), ("walkingguy", 3, 7, 45, 8), (V, 6, 1, 40, 14), ("hag", 2, 10, 40, 8),
            ("jball", 4, 5, 40, 8), ("gun", 1, 1, 0, 8), ("knight", 4, 5, 40, 8), ("ghost", 3, 8, 40, 16)],
        7: [("knight", 4, 5, 40, 8), ("ghost", 3, 8, 40, 8), (V, 6, 1, 40, 12), ("hag", 2, 9, 35, 8),
            ("prot", 1, 1, 0, 8), ("skeleton", 4, 6, 40, 8), ("walkingguy", 3, 6, 40, 8), (W1, 6, 1, 40, 12),
            ("chaos", 4, 5, 40, 8), ("gun", 1, 1, 0, 8), ("monk", 4, 6, 35, 8), ("jball", 4, 5, 35, 8),
            ("daemon", 4, 5, 35, 8), ("prot", 1, 1, 0, 8), ("carlson", 4, 5, 35, 8), ("mine", 3, 6, 35, 8),
            (V, 7, 1, 35, 16)],
        8: [("knight", 5, 4, 35, 8), (W1, 6, 1, 35, 10), ("ghost", 4, 6, 35, 8), ("skeleton", 4, 5, 35, 8),
            ("gun", 1, 1, 0, 8), ("hag", 3, 7, 30, 8), ("walkingguy", 4, 5, 30, 8), (V, 7, 1, 30, 10),
            ("monk", 4, 5, 30, 8), ("prot", 1, 1, 0, 8), ("chaos", 4, 4, 30, 8), ("jball", 4, 4, 30, 8),
            ("daemon", 4, 4, 30, 8), ("gun", 1, 1, 0, 8), ("mine", 4, 4, 30, 8), ("ghost", 4, 5, 30, 8),
            ("knight", 5, 4, 30, 8), ("prot", 1, 1, 0, 8), ("sphere", 5, 3, 30, 8), (W1, 7, 1, 30, 10)],
    }
    budget = 470  # units of 8 ticks before the guardian comes
    out = {}
    for stage, waves in lists.items():
        recs = []
        for kind, count, gap, power, pause in waves:
            for i in range(count):
                recs.append([kind, gap if i < count - 1 else pause, power])
        total = sum(r[1] for r in recs[:-1])
        assert total <= budget, (stage, total)
        # Spread the slack over the pauses so the list runs until the map's end.
        slack = budget - total
        pauses = [i for i in range(len(recs) - 1) if recs[i][1] > 1 and (recs[i + 1][0] != recs[i][0] or recs[i][1] > 6)]
        for k in range(slack):
            recs[pauses[k % len(pauses)]][1] += 1
        out[stage] = recs
    return out


def monsters_source():
    out = ["# Spawn lists: per stage, records \"<type> <delay> <power>\": the enemy (by its console name),",
           "# how long to wait after it before the next record (units of 8 ticks, at least 1), and its",
           "# power (how rarely it fires: a shot when a 1-in-power draw hits). Vampires that follow each",
           "# other with a delay of 1 fly as a formation. The lists run until the guardian arrives.",
           "# Written by tools/stagegen (python3 tools/stagegen/stagegen.py)."]
    for stage, recs in spawn_lists().items():
        out.append("")
        out.append("= %d %s" % (stage, NAMES[stage - 1]))
        for kind, delay, power in recs:
            out.append("%-11s %3d %3d" % (kind, delay, power))
    return "\n".join(out) + "\n"


def captive_source():
    out = ["# The princess's picture while she is held, until the ending opens her door: the barred",
           "# window of the castle wall she stands at, with her behind the bars. The same window is",
           "# drawn in stage 8's map cells under it (tiles 55 and 57), so it stays when she leaves.",
           "# Written by tools/stagegen (python3 tools/stagegen/stagegen.py).",
           "",
           "= 8 the captive princess behind the bars of her window in the castle wall"]
    out.extend(tiles.barred_window(True))
    return "\n".join(out) + "\n"


def write(path, text):
    full = os.path.join(ROOT, path)
    with open(full, "w") as f:
        f.write(text)


def main():
    for stage in range(2, 9):
        bank = "back1" if stage <= 4 else "back2"
        write("data/gfx/%s/stage%d.txt" % (bank, stage), tilesets.source(stage))
    write("data/gfx/spr16x24/20-captive.txt", captive_source())
    write("data/stages/stages.txt", stages_source())
    write("data/stages/monsters.txt", monsters_source())


if __name__ == "__main__":
    main()
