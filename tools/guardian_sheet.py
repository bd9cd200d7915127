#!/usr/bin/env python3
"""Contact sheet of the eight guardian fights, as the game draws them.

Plays each stage's guardian fight in brindlesim ("+predictable_spawn 1 +invul 1 +stage N",
Space on the prepare screen, then "todevil"), keeps every frame, finds the guardian in them by
its own pictures (from data/gfx/devils) and cuts out, at 3x, the moments worth looking at: each
guardian on the ground, and where its shadow shows, in the air above it. Needs ImageMagick
(convert, montage). Run from the repository's top:

    python3 tools/guardian_sheet.py build/brindlesim docs/guardians.png [work-dir]

It also writes, beside it (docs/guardians-scenes.png), the top of the screen at 2x in the two
fights whose arena matters: the stage 5 kraken in its lake and that stage's end, the stage 8
princess at her window and the ending opening her door.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guardian_shadows import read_bank  # noqa: E402

PALETTE = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
           (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
           (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]
W, H = 320, 200
TICKS = 700
CROP = 96   # screen pixels around the guardian, before the 3x zoom

# Per stage: (label, pictures, which frame once the map has stopped: "first", "high" = the
# guardian highest on the screen, "low" = lowest). The map stands still then, so the shadows
# of stages 1, 2, 6 and 7 stay where they are and the guardian's height says where it is
# against its shadow.
SHOTS = {
    1: [("waiting, bobbing up", [0], "high"), ("attacking, bobbing down", [16], "low")],
    2: [("resting", [5], "first"), ("flying, lowest", [3, 4], "low")],
    3: [("near its shadow", [1], "low"), ("high over its shadow", [1], "high")],
    4: [("standing", [12], "first"), ("walking", [13, 14], "first")],
    5: [("surfaced", [10, 11, 18, 19], "first"), ("submerged", [15], "first")],
    6: [("walking", [8, 9], "first"), ("top of its leap", [22], "high")],
    7: [("walking, highest", [2], "high"), ("walking, lowest", [2], "low"),
        ("top of its jump", [17], "high")],
    8: [("walking", [23, 24], "first"), ("summoning", [7], "first")],
}


def frame_pixels(path):
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    assert len(raw) == W * H * 3, path
    return raw


def matcher(picture):
    """The picture's longest opaque run of a row, as RGB bytes, and the whole opaque pixel list."""
    best = (0, 0, 0)
    for r, row in enumerate(picture):
        c = 0
        while c < len(row):
            if row[c] == ".":
                c += 1
                continue
            e = c
            while e < len(row) and row[e] != ".":
                e += 1
            if e - c > best[2]:
                best = (r, c, e - c)
            c = e
    r, c, n = best
    run = b"".join(bytes(PALETTE[int(ch, 16)]) for ch in picture[r][c:c + n])
    opaque = [(x, y, bytes(PALETTE[int(ch, 16)])) for y, row in enumerate(picture) for x, ch in enumerate(row) if ch != "."]
    return r, c, run, opaque


def find(raw, m):
    """Top-left corners where the picture is drawn (at least 97% of its opaque pixels that lie
    on the screen, and at least half of them on it: the guardians leap out over the top)."""
    r, c, run, opaque = m
    hits, start = [], 0
    while True:
        k = raw.find(run, start)
        if k < 0:
            return hits
        start = k + 1
        if k % 3:
            continue
        y, x = divmod(k // 3, W)
        x0, y0 = x - c, y - r
        on = [(px, py, rgb) for px, py, rgb in opaque if 0 <= x0 + px < W and 0 <= y0 + py < H]
        if len(on) < len(opaque) // 2:
            continue
        at = lambda px, py: ((y0 + py) * W + x0 + px) * 3
        same = sum(1 for px, py, rgb in on if raw[at(px, py):at(px, py) + 3] == rgb)
        if same >= 0.97 * len(on):
            hits.append((x0, y0, same == len(on)))


def montage(tiles, columns, out):
    """The labelled cut-outs, `columns` to a row, on a dark ground."""
    args = ["montage"]
    for tile, label in tiles:
        args += ["-label", label, tile]
    args += ["-tile", f"{columns}x", "-geometry", "+6+4", "-font", "DejaVu-Sans", "-pointsize", "13", "-background",
             "#202020", "-fill", "white", out]
    subprocess.run(args, check=True)


# Scenes of the two guardians whose arena is part of the picture: the top of the screen, at 2x.
SCENE_ROWS = 96
KRAKEN = [10, 11, 18, 19]


def play(sim, work, name, stage, ticks, script):
    """Runs a stage from its prepare screen; returns the frame folder and the trace lines."""
    keys = os.path.join(work, name + ".keys")
    with open(keys, "w") as f:
        f.write(script)
    frames = os.path.join(work, name)
    os.makedirs(frames, exist_ok=True)
    trace = subprocess.run([sim, "--ticks", str(ticks), "--script", keys, "--png", frames, "--every", "1",
                            "--trace", "+predictable_spawn", "1", "+invul", "1", "+stage", str(stage)],
                           check=True, capture_output=True, text=True).stdout.splitlines()
    return frames, trace


def first_tick(trace, text):
    return next(int(line.split()[0][5:]) for line in trace if text in line and line.startswith("tick="))


def scene(frames, tick, work, label, scenes):
    tile = os.path.join(work, f"scene_{len(scenes):02d}.png")
    subprocess.run(["convert", os.path.join(frames, f"tick_{tick:06d}.png"), "-crop", f"{W}x{SCENE_ROWS}+0+0",
                    "+repage", "-scale", "200%", tile], check=True)
    scenes.append((tile, f"{label} (tick {tick})"))


def scenes_sheet(sim, work, out):
    scenes = []
    # Stage 5: the kraken in its lake once the map has stopped, passing before the gate; then
    # the stage end's causeway of rubble up to the gate's doorstep, the gate open.
    frames, trace = play(sim, work, "scene5", 5, 400, "5 down Space\n6 up Space\n20 con todevil\n300 con kill_devil\n")
    settled, ended = first_tick(trace, " scroll=0 "), first_tick(trace, "phase=EndStage")
    kraken = {p: matcher(read_bank("data/gfx/devils")[p]) for p in KRAKEN}
    best = None
    for tick in range(settled + 1, ended):
        raw = frame_pixels(os.path.join(frames, f"tick_{tick:06d}.png"))
        for m in kraken.values():
            for x, _, whole in find(raw, m):
                if whole and (best is None or abs(x - 124) < best[0]):
                    best = (abs(x - 124), tick)
    if best:
        scene(frames, best[1], work, "stage 5: the kraken passing before the gate", scenes)
    scene(frames, ended + 20, work, "stage 5: the stage end, causeway laid, gate open", scenes)
    # Stage 8: fire all along and kill the dark knight until the ending comes; the princess
    # at her barred window before it, her door opening, and her coming out of it.
    script = ["5 down Space", "6 up Space", "20 con todevil"]
    for t in range(30, 900):
        if t % 4 == 3:
            script.append(f"{t} down Ctrl")
        if t % 4 == 1:
            script.append(f"{t} up Ctrl")
        if t >= 300 and t % 25 == 19:
            script.append(f"{t} con kill_devil")
    frames, trace = play(sim, work, "scene8", 8, 1000, "\n".join(script) + "\n")
    victory = first_tick(trace, "phase=Victory")
    scene(frames, victory - 2, work, "stage 8: the princess held at her window, her door shut", scenes)
    scene(frames, victory + 8, work, "stage 8: the ending raises the door's grating", scenes)
    scene(frames, victory + 45, work, "stage 8: the door open, the princess comes out", scenes)
    montage(scenes, 2, out)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sim, out = sys.argv[1], sys.argv[2]
    work = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="guardians.")
    devils = read_bank("data/gfx/devils")
    keys = os.path.join(work, "fight.keys")
    with open(keys, "w") as f:
        f.write("5 down Space\n6 up Space\n20 con todevil\n")
    tiles = []
    for stage, shots in SHOTS.items():
        frames = os.path.join(work, f"stage{stage}")
        os.makedirs(frames, exist_ok=True)
        trace = subprocess.run([sim, "--ticks", str(TICKS), "--script", keys, "--png", frames, "--every", "1",
                                "--trace", "+predictable_spawn", "1", "+invul", "1", "+stage", str(stage)],
                               check=True, capture_output=True, text=True).stdout
        # The fight proper: from the tick the map reaches its top (the shadows stop drifting).
        settled = next(int(line.split()[0][5:]) for line in trace.splitlines()
                       if " scroll=0 " in line and "phase=StagePlaying" in line)
        wanted = {p for _, pics, _ in shots for p in pics}
        matchers = {p: matcher(devils[p]) for p in wanted}
        seen = []   # (tick, picture, x, y, drawn whole)
        for tick in range(settled + 1, TICKS + 1):
            path = os.path.join(frames, f"tick_{tick:06d}.png")
            if not os.path.exists(path):
                continue
            raw = frame_pixels(path)
            for p, m in matchers.items():
                seen += [(tick, p, x, y, whole) for x, y, whole in find(raw, m)]
        for label, pics, which in shots:
            cands = [s for s in seen if s[1] in pics]
            if not cands:
                print(f"stage {stage}: {label}: not found", file=sys.stderr)
                continue
            # Frames where nothing (a bullet, the player) covers the guardian come first; of the
            # frames at the wanted height the middle one of the fight (its first shots fly thick).
            cands = [s for s in cands if s[4]] or cands
            if which != "first":
                best = (min if which == "high" else max)(s[3] for s in cands)
                cands = [s for s in cands if s[3] == best]
            tick, _, x, y, _ = cands[len(cands) // 2 if which != "first" else 0]
            cx = min(max(x + 20 - CROP // 2, 0), W - CROP)
            cy = min(max(y - 16, 0), H - CROP)
            tile = os.path.join(work, f"tile{stage}_{len(tiles):02d}.png")
            subprocess.run(["convert", os.path.join(frames, f"tick_{tick:06d}.png"), "-crop",
                            f"{CROP}x{CROP}+{cx}+{cy}", "+repage", "-scale", "300%", tile], check=True)
            tiles.append((tile, f"stage {stage}: {label} (tick {tick})"))
    montage(tiles, 6, out)
    scenes_sheet(sim, work, out[:-4] + "-scenes.png" if out.endswith(".png") else out + "-scenes.png")
    if len(sys.argv) <= 3:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
