"""The 64 pictures of each of stages 2 to 8, in tile-code order, with their descriptions."""

import random

import tiles as T


def tileset(stage):
    th = T.THEMES[stage]
    rng = random.Random(1000 + stage)
    ob = th["objects"]
    pics = {}

    def put(code, tile, what):
        pics[code] = (tile, what)

    g = "ground"
    if stage == 6:
        # Floors 0 to 5 (a closing hole leaves 1 to 5 behind), the hole's own pictures 6 to 12.
        put(0, T.floor(th, rng, 10, th["g"][1:]), "cave floor, grit")
        put(1, T.floor(th, rng, 8, th["g"][1]), "cave floor, dark grit")
        put(2, T.tufts(th, rng), "cave floor, cracked")
        put(3, T.pebbles(th, rng), "cave floor, pebbles")
        put(4, T.plain_floor(th), "plain cave floor (hidden cells look like it)")
        put(5, T.floor(th, rng, 14, th["g"][1:]), "cave floor, loose stones")
        put(6, T.hole(th, "bottom"), "ground hole, its growing bottom end")
        for c in range(7, 12):
            put(c, T.hole(th, "middle"), "ground hole, a length of its middle")
        put(12, T.hole(th, "top"), "ground hole, its top end where the digger landed")
    else:
        floor3 = "plain castle floor (hidden cells look like it here)" if stage == 8 else g + " with pebbles"
        put(0, T.floor(th, rng, 10, th["g"][1:]), g + ", specks")
        put(1, T.flowers(th, rng, th["a"][0]), g + " with small flowers")
        put(2, T.tufts(th, rng), g + " with tufts")
        put(3, T.plain_floor(th) if stage == 8 else T.pebbles(th, rng), floor3)
        put(4, T.plain_floor(th) if stage != 8 else T.pebbles(th, rng),
            "plain " + g + " (hidden cells look like it)" if stage != 8 else "floor with worn stones")
        put(5, T.path_tile(th, rng, None), "path")
        put(6, T.path_tile(th, rng, "left"), "path, ground on its left")
        put(7, T.path_tile(th, rng, "right"), "path, ground on its right")
        put(8, T.path_tile(th, rng, "above"), "path, ground above it")
        put(9, T.path_tile(th, rng, "below"), "path, ground below it")
        put(10, T.feature_floor(th, rng, stage), g + " with a small feature")
        if stage == 5:
            put(11, T.sunken_step(th), "the gate's doorstep under the lake's surface (walkable)")
        else:
            put(11, T.shadow_floor(th, rng), g + " in deep shadow")
        put(12, T.flowers(th, rng, th["a"][1]), g + " with a second kind of flower")
    if stage == 8:
        # The princess's door opening (0 to 2) and opened (12, the plain floor 3, 13), drawn by
        # the ending row by row, the lower row first: only its grating moves.
        put(0, T.jamb(th, "left"), "princess's door opening: its left jamb")
        put(1, T.portcullis(th, "raising"), "princess's door opening: the grating half raised")
        put(2, T.jamb(th, "right"), "princess's door opening: its right jamb")
        put(12, T.jamb(th, "left"), "princess's door opened: its left jamb")
        put(13, T.jamb(th, "right"), "princess's door opened: its right jamb")
    else:
        put(13, T.draw_object(ob["tree"], th, rng), ob["tree"])
    put(14, T.draw_object(ob["boulder"], th, rng), ob["boulder"])
    put(15, T.draw_object(ob["bush"], th, rng), ob["bush"])
    put(16, T.block(th), "block (breaks into rubble)")
    for code, kind, what in ((17, "coin", "item: a gold coin worth 100 points"),
                             (18, "socket", "item: nothing, an empty socket that stays solid"),
                             (19, "bomb", "item: bomb that clears the screen"),
                             (20, "hourglass", "item: hourglass that stops time"),
                             (21, "heart", "item: heart, an extra life"),
                             (22, "portal", "item: portal, the stage exit"),
                             (23, "taken", "bare ground where a block or an item was")):
        put(code, T.item(kind, th, rng), what)
    put(24, T.rubble(th, "left"), "rubble, left part")
    put(25, T.rubble(th, "middle"), "rubble, middle")
    put(26, T.rubble(th, "right"), "rubble, right part")
    if stage == 8:
        # Drawn over the door's upper row, columns 9 and 10, as the ending starts: the grating
        # still down while the lower row opens, then half raised; the princess's own pictures
        # of that row land after them, and should these land last the door still reads open
        # enough, its grating half up.
        put(27, T.portcullis(th, "closed"), "princess's door, upper row, as the ending starts: the grating down")
        put(28, T.jamb(th, "right"), "princess's door, upper row, as the ending starts: its right jamb")
        put(29, T.portcullis(th, "raising"), "princess's door, upper row, opening: the grating half raised")
        put(30, T.jamb(th, "right"), "princess's door, upper row, opening: its right jamb")
    else:
        gate = T.water_gate if stage == 5 else T.gate
        put(27, gate(th, "left", "half"), "gate half open, left half")
        put(28, gate(th, "right", "half"), "gate half open, right half")
        put(29, gate(th, "left", "open"), "gate open, left half")
        put(30, gate(th, "right", "open"), "gate open, right half")
    if stage == 5:
        put(31, T.water_gate(th, "left", "closed"), "gate standing in the lake, closed, left half and its pier")
        put(32, T.water_gate(th, "right", "closed"), "gate standing in the lake, closed, right half and its pier")
    else:
        put(31, T.gate(th, "left", "closed"), "gate closed, left half")
        put(32, T.gate(th, "right", "closed"), "gate closed, right half")
    put(33, T.torch_wall(th), "wall with a burning torch")
    put(34, T.planks(th, False), "planks, running up (walkable)")
    put(35, T.planks(th, True), "deck, planks across (walkable)")
    put(36, T.bricks(th), "wall")
    put(37, T.battlements(th), "wall with battlements on top")
    put(38, T.tower_edge(th, "right"), "tower, its right edge")
    put(39, T.tower_edge(th, "left"), "tower, its left edge")
    put(40, T.water(th, rng), "water")
    for code, sides, what in ((41, ["left"], "left"), (42, ["right"], "right"), (43, ["top"], "above"),
                              (44, ["bottom"], "below"), (45, ["top", "left"], "around its top-left"),
                              (46, ["top", "right"], "around its top-right"),
                              (47, ["bottom", "left"], "around its bottom-left"),
                              (48, ["bottom", "right"], "around its bottom-right")):
        put(code, T.water_bank(th, rng, sides), "water, bank " + what)
    put(49, T.draw_object(ob["pine"], th, rng), ob["pine"])
    quarters = T.big_object(ob["big"], th, rng)
    for i, where in enumerate(("top-left", "top-right", "bottom-left", "bottom-right")):
        put(50 + i, quarters[i], "big " + ob["big"] + " (2x2 tiles), " + where)
    put(54, T.fence(th, False), "fence")
    put(55, T.fence(th, True), "fence post where fences meet")
    put(56, T.draw_object(ob["rocks"], th, rng), ob["rocks"])
    put(57, T.hedge(th), "hedge, running across")
    if stage == 8:
        put(58, T.castle_rubble(th, "upper-left"), "rubble heap, upper left part (solid)")
        put(59, T.castle_rubble(th, "upper-right"), "rubble heap, upper right part (solid)")
        put(60, T.castle_rubble(th, "lower-right"), "rubble heap, lower right part (solid)")
        put(61, T.jamb(th, "left"), "princess's door, closed: its left jamb")
        put(62, T.portcullis(th, "closed"), "princess's door, closed: the iron grating down")
        put(63, T.jamb(th, "right"), "princess's door, closed: its right jamb")
    else:
        put(58, T.log(th), "fallen log")
        put(59, T.draw_object(ob["special"], th, rng), ob["special"])
        put(60, T.signpost(th), "signpost")
        put(61, T.draw_object(ob["flowers"], th, rng), ob["flowers"])
        put(62, T.window_wall(th), "wall with a window")
        put(63, T.draw_object(ob["boulder"], th, random.Random(stage * 31)), "second " + ob["boulder"])
    if stage == 8:
        # The castle has no gate, fences or hedges: their codes draw the lintel over the
        # princess's door and the barred window she is held behind.
        put(31, T.lintel(th, "left"), "lintel over the princess's door, left end")
        put(32, T.lintel(th, "right"), "lintel over the princess's door, right end")
        put(54, T.lintel(th, "middle"), "lintel over the princess's door, its keystone and the grating's slot")
        top, bottom = T.window_cells(th)
        put(55, top, "the barred window the princess is held behind, upper half")
        put(57, bottom, "the barred window the princess is held behind, lower half")
    if stage == 6:
        # Holes use 6 to 12 and 13 is free again for scenery.
        put(13, T.draw_object(ob["tree"], th, rng), ob["tree"])
    assert sorted(pics) == list(range(64)), stage
    return pics


def source(stage):
    th = T.THEMES[stage]
    first = (stage - 1) * 64 if stage <= 4 else (stage - 5) * 64
    bank = "BACK1.SMB" if stage <= 4 else "BACK2.SMB"
    out = ["# Stage %d tiles, %s: pictures %d to %d of %s." % (stage, th["name"], first, first + 63, bank),
           "# Written by tools/stagegen (python3 tools/stagegen/stagegen.py); edit by hand freely,",
           "# but a new run of the generator writes over this file.",
           "# The roles are those of stage 1: 0-12 open ground (4 the plain floor that hidden cells",
           "# show), 13-15 solid scenery, 16 the block, 17-22 its items, 23 bare ground, 24-26",
           "# rubble, 27-30 the opening gate, 31/32 the closed gate, 34/35 walkable planks, the",
           "# rest solid." + (" Here 6-12 are the digger's ground hole, 1-5 the floors a closing"
                             " hole leaves." if stage == 6 else "") +
           (" Here 0-2, 12, 13 and 27-30 are the princess's door opening, 3 the plain floor,"
            " 58-60 the solid rubble, 61-63 the closed door, 31, 32 and 54 its lintel, 55 and 57"
            " her barred window." if stage == 8 else ""),
           ""]
    for code, (tile, what) in sorted(tileset(stage).items()):
        out.append("= %d %s" % (first + code, what))
        out.extend(tile.rows())
        out.append("")
    return "\n".join(out)
