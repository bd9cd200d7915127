"""The eight stage maps: a lane winding from the start to the gate, kept clear, and set pieces
built around it from the bottom of the map to the top.

A lane is a list of (row, first column, last column): the cells every piece leaves walkable.
It is at least three columns wide (the player is twelve pixels wide and the map pushes it down
whenever a solid cell reaches its feet), and turns by at most one column per row.
"""

import random

ROWS, COLS = 136, 20

# Tile codes by role.
BLOCK, COIN, SOCKET, BOMB, HOURGLASS, LIFE, EXIT, HIDDEN = range(0x10, 0x18)
GATE_L, GATE_R, TORCH = 0x1F, 0x20, 0x21
PLANKS_UP, DECK = 0x22, 0x23
WALL, BATTLEMENT, TOWER_R, TOWER_L = 0x24, 0x25, 0x26, 0x27
WATER, BANK_L, BANK_R, BANK_ABOVE, BANK_BELOW = 0x28, 0x29, 0x2A, 0x2B, 0x2C
BANK_TL, BANK_TR, BANK_BL, BANK_BR = 0x2D, 0x2E, 0x2F, 0x30
PINE, BIG = 0x31, 0x32
FENCE, POST, ROCKS, HEDGE, LOG, SPECIAL, SIGN, FLOWERBED, WINDOW, BOULDER2 = range(0x36, 0x40)
TREE, BOULDER, BUSH = 0x0D, 0x0E, 0x0F
DOORSTEP = 0x0B  # stage 5's picture of this floor
CAGE = (0x3D, 0x3E, 0x3F)
LINTEL = (GATE_L, FENCE, GATE_R)  # stage 8's pictures of these codes: the lintel's three parts
CAPTIVE_WINDOW = (POST, HEDGE)    # stage 8's pictures: the barred window's upper and lower half


class Stage:
    def __init__(self, n, seed):
        self.n = n
        self.rng = random.Random(seed)
        self.m = [[self.plain()] * COLS for _ in range(ROWS)]
        self.lane = {}  # row -> set of columns kept walkable

    # ---- floors ----
    def plain(self):
        return 3 if self.n == 8 else 4

    def floors(self):
        # Mostly the plain floor, so the hidden cells sit unseen, with a sprinkle of the others.
        if self.n == 6:
            return [4] * 12 + [0, 0, 1, 2, 3, 5]
        if self.n == 8:
            return [3] * 14 + [4, 4, 10]
        return [4] * 12 + [0, 0, 0, 2, 2, 3, 1, 12, 10]

    def ground(self, top, bottom):
        for r in range(top, bottom + 1):
            for c in range(COLS):
                self.m[r][c] = self.rng.choice(self.floors())

    def set(self, r, c, t):
        if 0 <= r < ROWS and 0 <= c < COLS:
            self.m[r][c] = t

    def free(self, r, c):
        return c not in self.lane.get(r, ())

    # ---- the lane ----
    def make_lane(self, waypoints, width=3):
        """waypoints: (row, centre column) from the bottom up, at least as many rows apart as
        the centre moves columns, so the lane turns by one column per row at most."""
        pts = sorted(waypoints, reverse=True)
        for (r0, c0), (r1, c1) in zip(pts, pts[1:]):
            assert r0 - r1 >= abs(c1 - c0), (self.n, r0, r1)
            for r in range(r0, r1 - 1, -1):
                c = round(c0 + (c1 - c0) * (r0 - r) / (r0 - r1))
                lo = min(max(0, c - width // 2), COLS - width)
                self.lane[r] = set(range(lo, lo + width)) | self.lane.get(r, set())
        return self

    def open_area(self, top, bottom, lo=0, hi=COLS - 1):
        for r in range(top, bottom + 1):
            self.lane[r] = self.lane.get(r, set()) | set(range(lo, hi + 1))

    def lane_path(self, top, bottom, tile):
        """Draws the lane itself as a path (a trodden way, a carpet, a snow track)."""
        for r in range(top, bottom + 1):
            lane = self.lane.get(r, set())
            for c in lane:
                t = tile
                if tile == 5:  # the way's edges where it meets the ground
                    if c - 1 not in lane and c > 0:
                        t = 6
                    elif c + 1 not in lane and c < COLS - 1:
                        t = 7
                    elif c not in self.lane.get(r - 1, set()):
                        t = 8
                    elif c not in self.lane.get(r + 1, set()):
                        t = 9
                self.m[r][c] = t

    # ---- set pieces (rows top..bottom, inclusive) ----
    def scatter(self, top, bottom, codes, density):
        for r in range(top, bottom + 1):
            for c in range(COLS):
                if self.free(r, c) and self.rng.random() < density:
                    self.m[r][c] = self.rng.choice(codes)

    def big(self, r, c):
        if all(self.free(r + i, c + j) for i in (0, 1) for j in (0, 1)) and 0 <= c < COLS - 1:
            self.m[r][c], self.m[r][c + 1] = BIG, BIG + 1
            self.m[r + 1][c], self.m[r + 1][c + 1] = BIG + 2, BIG + 3
            return True
        return False

    def bigs(self, top, bottom, count):
        tries = 0
        while count and tries < 200:
            tries += 1
            if self.big(self.rng.randint(top, bottom - 1), self.rng.randint(0, COLS - 2)):
                count -= 1

    def river(self, top, rows=2, bridge=PLANKS_UP):
        """Water from bank to bank across the map, planks where the lane crosses."""
        for r in range(top, top + rows + 2):
            for c in range(COLS):
                if r == top:
                    t = BANK_ABOVE
                elif r == top + rows + 1:
                    t = BANK_BELOW
                else:
                    t = WATER
                self.m[r][c] = bridge if not self.free(r, c) else t

    def pond(self, top, left, h, w):
        for r in range(top, top + h):
            for c in range(left, left + w):
                if not self.free(r, c):
                    continue
                up, down, lt, rt = r == top, r == top + h - 1, c == left, c == left + w - 1
                t = WATER
                if up and lt: t = BANK_TL
                elif up and rt: t = BANK_TR
                elif down and lt: t = BANK_BL
                elif down and rt: t = BANK_BR
                elif up: t = BANK_ABOVE
                elif down: t = BANK_BELOW
                elif lt: t = BANK_L
                elif rt: t = BANK_R
                self.m[r][c] = t

    def wall_row(self, r, battlement=True, torches=True):
        for c in range(COLS):
            if self.free(r, c):
                self.m[r][c] = WALL
                if battlement and self.free(r - 1, c):
                    self.m[r - 1][c] = BATTLEMENT
        cols = sorted(c for c in range(COLS) if not self.free(r, c))
        if cols:
            if cols[0] > 0:
                self.m[r][cols[0] - 1] = TOWER_R
            if cols[-1] < COLS - 1:
                self.m[r][cols[-1] + 1] = TOWER_L
        if torches:
            for c in (2, 17):
                if self.free(r, c) and self.m[r][c] == WALL:
                    self.m[r][c] = TORCH

    def marsh(self, top, bottom, reeds):
        """Open water with the lane laid as a boardwalk over it, reed clumps standing in it."""
        for r in range(top, bottom + 1):
            for c in range(COLS):
                if self.free(r, c):
                    self.m[r][c] = self.rng.choice(reeds) if self.rng.random() < 0.12 else WATER
                else:
                    self.m[r][c] = PLANKS_UP
        for c in range(COLS):
            if self.free(top - 1, c):
                self.m[top - 1][c] = BANK_ABOVE
            if self.free(bottom + 1, c):
                self.m[bottom + 1][c] = BANK_BELOW

    def fence_row(self, r, code=FENCE):
        for c in range(COLS):
            if self.free(r, c):
                self.m[r][c] = POST if c % 4 == 0 else code

    def hedges(self, top, bottom, step=4):
        for r in range(top, bottom + 1, step):
            for c in range(COLS):
                if self.free(r, c):
                    self.m[r][c] = HEDGE

    def side_walls(self, top, bottom, code=WALL, depth=(2, 4)):
        """Solid masses on both sides of the lane (cliffs, cave rock, corridor walls)."""
        for r in range(top, bottom + 1):
            lane = sorted(self.lane.get(r, ())) or [COLS // 2]
            lo, hi = lane[0], lane[-1]
            margin = self.rng.randint(*depth)
            for c in range(COLS):
                if c < lo - margin or c > hi + margin:
                    self.m[r][c] = code

    def blocks(self, top, bottom, count, items=(BLOCK, BLOCK, BLOCK, COIN, COIN, SOCKET, BOMB, HOURGLASS)):
        """Blocks and the items they hide, in clusters beside the lane, on plain floor."""
        placed = 0
        tries = 0
        while placed < count and tries < 500:
            tries += 1
            r = self.rng.randint(top, bottom)
            c = self.rng.randint(0, COLS - 1)
            if self.free(r, c) and self.m[r][c] in (0, 1, 2, 3, 4, 5, 10, 11, 12) and self.ok_block(r, c):
                self.m[r][c] = self.rng.choice(items)
                placed += 1

    def ok_block(self, r, c):
        n = self.n
        if r <= 4 and 7 <= c <= 12:
            return False
        if n == 5 and 3 <= r <= 8 and 7 <= c <= 11:
            return False
        if n == 8 and 6 <= r <= 9 and 7 <= c <= 11:
            return False
        return True

    def hidden(self, r, c, code):
        """A hidden cell on plain floor, its neighbours plain too so nothing gives it away."""
        for dr, dc in ((0, 0), (0, 1), (0, -1), (1, 0), (-1, 0)):
            rr, cc = r + dr, c + dc
            if 0 <= rr < ROWS and 0 <= cc < COLS and self.m[rr][cc] not in range(0x10, 0x18):
                self.m[rr][cc] = self.plain()
        self.m[r][c] = code

    def pocket(self, r, side, code):
        """A hidden extra life or exit in a nook right beside the lane, where a player who
        fires at the plain floor there finds it; it stops the player once uncovered, so never
        in the lane itself."""
        lane = sorted(self.lane[r])
        c = lane[-1] + 1 if side == "right" else lane[0] - 1
        if not 0 <= c < COLS:
            c = lane[0] - 1 if side == "right" else lane[-1] + 1
        self.hidden(r, c, code)
        return c

    # ---- top and bottom ----
    def start_area(self):
        self.open_area(124, 135, 5, 14)

    def castle_top(self):
        for c in range(COLS):
            self.m[0][c] = BATTLEMENT
            self.m[1][c] = WINDOW if c in (3, 16) and self.n != 8 else WALL
            self.m[2][c] = TORCH if c in (6, 13) else WALL
        self.m[1][8], self.m[1][11] = TOWER_R, TOWER_L
        self.m[2][8], self.m[2][11] = TOWER_R, TOWER_L
        if self.n == 8:
            # The princess's door (rows 2 and 3, columns 8 to 10, opened by the ending) under
            # its lintel, and the barred window where she waits till then, at x 223, y 23.
            for r in (2, 3):
                for i, c in enumerate((8, 9, 10)):
                    self.m[r][c] = CAGE[i]
            for c in range(COLS):
                if c not in (8, 9, 10):
                    self.m[3][c] = WALL if c not in (4, 15) else TORCH
            self.m[1][8], self.m[1][9], self.m[1][10] = LINTEL
            self.m[1][11] = self.m[2][11] = WALL
            self.m[2][12], self.m[2][13] = TORCH, WALL
            self.m[1][14], self.m[2][14] = CAPTIVE_WINDOW
        else:
            self.m[2][9], self.m[2][10] = GATE_L, GATE_R

    def rows(self):
        return self.m
