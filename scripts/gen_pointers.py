#!/usr/bin/env python3
# Draws the toolkit's pointer pictures (the cursor-font names and the toolkit's own pointer)
# and writes toolkit/os2/qoOS2Pointers.h, the resource texts the host's pointer loader reads.
import math
import os

NAMES = """X_cursor arrow based_arrow_down based_arrow_up boat bogosity bottom_left_corner
bottom_right_corner bottom_side bottom_tee box_spiral center_ptr circle clock coffee_mug cross
cross_reverse crosshair diamond_cross dot dotbox double_arrow draft_large draft_small draped_box
exchange fleur gobbler gumby hand1 hand2 heart icon iron_cross left_ptr left_side left_tee
leftbutton ll_angle lr_angle man middlebutton mouse pencil pirate plus question_arrow right_ptr
right_side right_tee rightbutton rtl_logo sailboat sb_down_arrow sb_h_double_arrow sb_left_arrow
sb_right_arrow sb_up_arrow sb_v_double_arrow shuttle sizing spider spraycan star target tcross
top_left_arrow top_left_corner top_right_corner top_side top_tee trek ul_angle umbrella ur_angle
watch xterm""".split()
assert len(NAMES) == 77

N = 16


class Pic:
    def __init__(self):
        self.px = [['.'] * N for _ in range(N)]
        self.hot = (N // 2, N // 2)  # x, y from the top

    def set(self, x, y, c='X'):
        if 0 <= x < N and 0 <= y < N:
            self.px[y][x] = c

    def line(self, x0, y0, x1, y1, c='X'):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.set(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), c)

    def box(self, x0, y0, x1, y1, c='X', fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                if edge:
                    self.set(x, y, c)
                elif fill:
                    self.set(x, y, fill)

    def circle(self, cx, cy, r, c='X', fill=None):
        for y in range(N):
            for x in range(N):
                d = math.hypot(x - cx, y - cy)
                if abs(d - r) < 0.6:
                    self.set(x, y, c)
                elif fill and d < r:
                    self.set(x, y, fill)

    def outline(self):
        """A white rim around the black pels, so the pointer shows on dark backgrounds."""
        rim = []
        for y in range(N):
            for x in range(N):
                if self.px[y][x] != '.':
                    continue
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    xx, yy = x + dx, y + dy
                    if 0 <= xx < N and 0 <= yy < N and self.px[yy][xx] == 'X':
                        rim.append((x, y))
                        break
        for x, y in rim:
            self.px[y][x] = 'o'

    def text(self):
        hx, hy = self.hot
        rows = [''.join(r) for r in self.px]
        # The host counts the hot spot from the bottom-left pel.
        return '%d %d %d %d\n' % (N, N, hx, N - 1 - hy) + '\n'.join(rows) + '\n'


def arrow(p, tipx, tipy, dx, dy, length=11, head=4):
    """A shaft from the tip backwards with a filled head."""
    p.line(tipx, tipy, tipx - dx * length, tipy - dy * length)
    for i in range(head):
        px, py = -dy, dx
        bx, by = tipx - dx * (i + 1), tipy - dy * (i + 1)
        p.line(bx - px * (i + 1), by - py * (i + 1), bx + px * (i + 1), by + py * (i + 1))
    p.hot = (tipx, tipy)


def pointer(p, flip=False):
    """The usual slanted arrow with its tip top-left (or top-right)."""
    for y in range(12):
        for x in range(0, y // 2 + 2 if y < 9 else 9 - (y - 9) * 2):
            if x <= y:
                p.set(N - 1 - x if flip else x, y)
    p.line(4, 9, 8, 15) if not flip else p.line(N - 5, 9, N - 9, 15)
    p.hot = (N - 1 if flip else 0, 0)


def draw(name):
    p = Pic()
    c = N // 2
    if name in ('arrow', 'left_ptr', 'top_left_arrow'):
        pointer(p)
    elif name in ('right_ptr',):
        pointer(p, flip=True)
    elif name == 'center_ptr':
        arrow(p, c, 1, 0, -1)
    elif name in ('sb_up_arrow', 'based_arrow_up'):
        arrow(p, c, 1, 0, -1, 13)
        if name.startswith('based'):
            p.line(c - 4, 15, c + 4, 15)
    elif name in ('sb_down_arrow', 'based_arrow_down'):
        arrow(p, c, 14, 0, 1, 13)
        if name.startswith('based'):
            p.line(c - 4, 0, c + 4, 0)
    elif name == 'sb_left_arrow':
        arrow(p, 1, c, -1, 0, 13)
    elif name == 'sb_right_arrow':
        arrow(p, 14, c, 1, 0, 13)
    elif name in ('sb_h_double_arrow', 'double_arrow'):
        arrow(p, 1, c, -1, 0, 6)
        arrow(p, 14, c, 1, 0, 6)
        p.hot = (c, c)
    elif name == 'sb_v_double_arrow':
        arrow(p, c, 1, 0, -1, 6)
        arrow(p, c, 14, 0, 1, 6)
        p.hot = (c, c)
    elif name in ('fleur', 'sizing'):
        for t in ((c, 1, 0, -1), (c, 14, 0, 1), (1, c, -1, 0), (14, c, 1, 0)):
            arrow(p, *t, length=6, head=3)
        p.hot = (c, c)
    elif name in ('cross', 'plus', 'tcross', 'crosshair', 'cross_reverse', 'diamond_cross'):
        w = 1 if name in ('tcross', 'crosshair') else 0
        for d in range(-w, w + 1):
            p.line(c + d, 1, c + d, 14)
            p.line(1, c + d, 14, c + d)
        if name == 'diamond_cross':
            p.line(c, 3, c + 5, c)
            p.line(c + 5, c, c, 13)
            p.line(c, 13, c - 5, c)
            p.line(c - 5, c, c, 3)
        if name == 'cross_reverse':
            p.box(c - 2, c - 2, c + 2, c + 2, 'o')
    elif name in ('X_cursor', 'pirate', 'iron_cross'):
        p.line(1, 1, 14, 14)
        p.line(14, 1, 1, 14)
        p.line(2, 1, 14, 13)
        p.line(13, 1, 1, 13)
        if name == 'pirate':
            p.circle(c, 4, 3, fill='X')
    elif name in ('top_left_corner', 'ul_angle'):
        p.line(1, 1, 14, 1)
        p.line(1, 1, 1, 14)
        p.hot = (1, 1)
    elif name in ('top_right_corner', 'ur_angle'):
        p.line(1, 1, 14, 1)
        p.line(14, 1, 14, 14)
        p.hot = (14, 1)
    elif name in ('bottom_left_corner', 'll_angle'):
        p.line(1, 14, 14, 14)
        p.line(1, 1, 1, 14)
        p.hot = (1, 14)
    elif name in ('bottom_right_corner', 'lr_angle'):
        p.line(1, 14, 14, 14)
        p.line(14, 1, 14, 14)
        p.hot = (14, 14)
    elif name in ('top_side', 'top_tee'):
        p.line(1, 1, 14, 1)
        (arrow(p, c, 2, 0, -1, 10) if name == 'top_side' else p.line(c, 1, c, 14))
        p.hot = (c, 1)
    elif name in ('bottom_side', 'bottom_tee'):
        p.line(1, 14, 14, 14)
        (arrow(p, c, 13, 0, 1, 10) if name == 'bottom_side' else p.line(c, 1, c, 14))
        p.hot = (c, 14)
    elif name in ('left_side', 'left_tee'):
        p.line(1, 1, 1, 14)
        (arrow(p, 2, c, -1, 0, 10) if name == 'left_side' else p.line(1, c, 14, c))
        p.hot = (1, c)
    elif name in ('right_side', 'right_tee'):
        p.line(14, 1, 14, 14)
        (arrow(p, 13, c, 1, 0, 10) if name == 'right_side' else p.line(1, c, 14, c))
        p.hot = (14, c)
    elif name in ('circle', 'dot', 'target', 'clock', 'watch'):
        r = {'dot': 3, 'circle': 6}.get(name, 6)
        p.circle(c, c, r, fill='X' if name == 'dot' else None)
        if name == 'target':
            p.circle(c, c, 3)
            p.set(c, c)
        if name in ('clock', 'watch'):
            p.line(c, c, c, c - 4)
            p.line(c, c, c + 3, c)
            if name == 'watch':
                p.box(c - 2, 0, c + 2, 1)
                p.box(c - 2, 14, c + 2, 15)
    elif name in ('dotbox', 'box_spiral', 'draped_box', 'icon'):
        p.box(2, 2, 13, 13)
        if name == 'dotbox':
            p.set(c, c)
        if name == 'box_spiral':
            p.box(4, 4, 11, 11)
            p.box(6, 6, 9, 9)
        if name == 'draped_box':
            p.line(2, 2, 13, 13)
        if name == 'icon':
            p.box(3, 3, 12, 12, 'X', fill='X')
    elif name in ('xterm',):
        p.line(c, 2, c, 13)
        p.line(c - 3, 1, c - 1, 1)
        p.line(c + 1, 1, c + 3, 1)
        p.line(c - 3, 14, c - 1, 14)
        p.line(c + 1, 14, c + 3, 14)
    elif name in ('hand1', 'hand2'):
        p.box(5, 6, 12, 13, 'X', fill='o')
        for f in range(4):
            p.line(5 + f * 2, 6, 5 + f * 2, 3 if f else 1)
        p.hot = (5, 1)
    elif name in ('heart',):
        p.circle(5, 5, 3, fill='X')
        p.circle(10, 5, 3, fill='X')
        for y in range(6, 14):
            p.line(2 + (y - 6), y, 13 - (y - 6), y)
    elif name in ('star', 'spider'):
        for a in range(0, 360, 45 if name == 'spider' else 72):
            p.line(c, c, round(c + 6 * math.sin(math.radians(a))),
                   round(c - 6 * math.cos(math.radians(a))))
    elif name in ('pencil', 'draft_large', 'draft_small'):
        p.line(2, 13, 13, 2)
        p.line(3, 13, 13, 3)
        p.hot = (2, 13) if name == 'pencil' else (13, 2)
        pointer(p) if name.startswith('draft') else None
    elif name in ('question_arrow',):
        p.circle(c, 5, 3)
        p.line(c, 8, c, 11)
        p.set(c, 14)
    elif name in ('leftbutton', 'middlebutton', 'rightbutton', 'mouse'):
        p.box(3, 2, 12, 14)
        p.line(3, 6, 12, 6)
        col = {'leftbutton': 4, 'middlebutton': 7, 'rightbutton': 10}.get(name)
        if col is not None:
            p.box(col, 3, col + 1, 5, 'X', fill='X')
    elif name in ('exchange',):
        arrow(p, 13, 4, 1, 0, 10, 3)
        arrow(p, 2, 11, -1, 0, 10, 3)
    else:
        # Pictures of things (boats, mugs, people...): a framed glyph with the name's initial
        # pel pattern, so each shape differs from the others.
        p.box(1, 1, 14, 14)
        seed = sum(ord(ch) * (i + 1) for i, ch in enumerate(name))
        for y in range(3, 13):
            for x in range(3, 13):
                if (seed >> ((x * 7 + y * 3) % 24)) & 1:
                    p.set(x, y)
    p.outline()
    return p


def qo_pointer():
    p = Pic()
    pointer(p)
    p.box(10, 10, 15, 15, 'X', fill='o')
    p.outline()
    return p


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, 'toolkit', 'os2', 'qoOS2Pointers.h')
    rows = [(1, 'qo', qo_pointer())] + [(12289 + i, n, draw(n)) for i, n in enumerate(NAMES)]
    with open(out, 'w') as f:
        f.write('/* The toolkit\'s pointer pictures, generated by scripts/gen_pointers.py: each a\n'
                ' * resource text of the host\'s pointer loader, by resource id. */\n')
        f.write('static const struct { unsigned long id; const char *text; } qoOS2Pointers[] = {\n')
        for rid, name, pic in rows:
            body = pic.text().replace('\n', '\\n"\n        "')
            f.write('    /* %s */\n    {%d,\n        "%s"},\n' % (name, rid, body))
        f.write('};\n')


if __name__ == '__main__':
    main()
