#!/usr/bin/env python3
"""Where each guardian's shadow shows against its own picture.

The shadows are drawn at the guardian's own position (the digger's 4 pixels to the right), at
a y that does not follow the guardian's bobbing, walking or jumping, so the shadow slides
against the picture. This prints, for each picture and each offset it is drawn at, how many
shadow pixels stay visible: a shadow drawn before the body shows where the body is
transparent; one drawn after it shows wherever it does not lie on black. Run from the
repository's top:

    python3 tools/guardian_shadows.py [--show] [--check] [repository-top]

--show also prints each case's visible pixels as a grid ('#' visible shadow). --check fails
when a guardian on the ground shows any of its shadow that lies within its picture (what lies
above the picture's top nothing can hide), or when the shadow of a leap does not show at the
leap's top.
"""
import glob
import os
import sys


def read_bank(folder):
    pics, cur, rows = {}, None, []
    for path in sorted(glob.glob(folder + "/*.txt")):
        for line in open(path):
            line = line.rstrip("\n")
            if line.startswith("= "):
                cur, rows = int(line.split()[1]), []
                pics[cur] = rows
            elif cur is not None and line and not line.startswith("#"):
                rows.append(line)
    return pics


# (stage, what, shadow, shadow x, body pictures, drawn after the body, offsets: body y - shadow y,
#  whether the shadow should be hidden or show)
WITCH_BOB = list(range(-1, 8))
VAMPIRE_FLIGHT = list(range(0, 9))
CYCLOPS_WALK = list(range(0, 17, 2))
CYCLOPS_JUMP = [1, -5, -10, -14, -17, -19, -20]
DIGGER_LEAP = [-6, -11, -15, -18, -20, -21]
CASES = [
    (1, "witch waiting and attacking, bobbing", 0, 0, [0, 16], False, WITCH_BOB, "hide"),
    (2, "vampire resting", 0, 0, [5], True, [0], "hide"),
    (2, "vampire flying", 0, 0, [3, 4], True, VAMPIRE_FLIGHT, "hide"),
    (7, "cyclops walking its diamond", 0, 0, [2], False, CYCLOPS_WALK, "hide"),
    (7, "cyclops jumping", 0, 0, [17], False, CYCLOPS_JUMP, "show"),
    (6, "digger leaping", 1, 4, [22], False, DIGGER_LEAP, "show"),
]


def visible(body, shadow, sx, off, after):
    """Visible shadow pixels as (x, y) in body coordinates."""
    out = []
    for r, row in enumerate(shadow):
        for c, ch in enumerate(row):
            if ch == ".":
                continue
            x, y = sx + c, r - off
            b = body[y][x] if 0 <= y < len(body) and 0 <= x < len(body[0]) else "."
            if (after and b != "0") or (not after and b == "."):
                out.append((x, y))
    return out


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if args:
        os.chdir(args[0])
    show, check = "--show" in sys.argv, "--check" in sys.argv
    devils, shadows = read_bank("data/gfx/devils"), read_bank("data/gfx/shadows")
    faults = []
    for stage, what, s, sx, pics, after, offs, want in CASES:
        shadow_pixels = sum(ch != "." for row in shadows[s] for ch in row)
        for p in pics:
            counts = []
            for off in offs:
                vis = visible(devils[p], shadows[s], sx, off, after)
                counts.append(f"{off:+d}:{len(vis)}")
                inside = [v for v in vis if v[1] >= 0]
                if want == "hide" and inside:
                    faults.append(f"stage {stage} {what}: devil {p} shows {len(inside)} shadow pixels at offset {off:+d}")
                if show and vis:
                    ys = [y for _, y in vis]
                    print(f"  stage {stage} picture {p} offset {off:+d}")
                    for y in range(min(ys), max(ys) + 1):
                        print("   " + "".join("#" if (x, y) in vis else "." for x in range(40)) + f" row {y}")
            top = visible(devils[p], shadows[s], sx, min(offs), after)
            if want == "show" and len(top) * 4 < shadow_pixels:
                faults.append(f"stage {stage} {what}: devil {p} shows only {len(top)} of {shadow_pixels} shadow pixels at the top")
            print(f"stage {stage} {what}: devil {p} shadow {s}, visible pixels by offset " + " ".join(counts))
    for f in faults:
        print("FAULT: " + f)
    if check and faults:
        sys.exit(1)


if __name__ == "__main__":
    main()
