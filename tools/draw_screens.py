#!/usr/bin/env python3
"""Draws the door's background screens into data/screens/.

One picture of CP437 cells is encoded four ways: ZANIBUS!.ANS (ANSI), ZANIBUS!.AVT (AVATAR),
ZANIBUS!.ASC (plain text) and ZANIBUS!.RIP (a RIPscrip frame with the same layout in pixels).

The door writes into the picture: the title on row 2 and the joke on rows 4 to 17 from column 4,
its prompts on row 19 from column 43 to 77, and its two footers centred on rows 21 and 22. Those
cells stay blank on black (the footer rows on the band colour), and every file ends in the
footers' colour. The frame uses rows 1 to 23 only and never writes the last column of row 23, so
that nothing scrolls on a local screen whose bottom two rows hold a status line.

Usage: tools/draw_screens.py [output directory]   (default: data/screens beside this script)
Python 3 standard library only.
"""

import os
import sys

COLUMNS = 80
ROWS = 23                # rows the frame draws; 24 and 25 are left to the terminal
TITLE = "ZANIBUSS! V1.00"
BOARD = "Zanibus Box"
TAGLINE = "Lachen ist die beste Medizin"

# PC text attributes used by the picture.
BLACK = 0x07             # blank cells of the free areas
SPINE = 0x01             # blue blocks on black
BAR = 0x1F               # the title bar and the footer band: white on blue
BAR_TITLE = 0x1E         # yellow on blue
BAR_BOARD = 0x1B         # light cyan on blue
BAR_DOTS = 0x19          # light blue on blue
TAG = 0x08               # dark grey
TAG_MARK = 0x03          # cyan
FOOTER = BAR             # the colour the files end in, for the footers on the band

FULL, LOWER, UPPER, LEFT, RIGHT = 0xDB, 0xDC, 0xDF, 0xDD, 0xDE
SHADE_LIGHT, SHADE_MEDIUM, SHADE_DARK = 0xB0, 0xB1, 0xB2
LINE = 0xC4
SQUARE, DOT = 0xFE, 0xFA


class Picture:
    """ROWS x COLUMNS cells, each (character, attribute), or None where the door writes."""

    def __init__(self):
        self.cells = [[None] * COLUMNS for _ in range(ROWS)]

    def put(self, row, col, text, attr):
        """Puts text (str of CP437 code points as chars, or a list of ints) at 1-based row, col."""
        codes = [ord(c) for c in text] if isinstance(text, str) else list(text)
        for i, ch in enumerate(codes):
            c = col - 1 + i
            if 0 <= c < COLUMNS:
                assert ch >= 0x20, "control byte in the picture"
                self.cells[row - 1][c] = (ch, attr)

    def fill(self, row, first, last, ch, attr):
        self.put(row, first, [ch] * (last - first + 1), attr)

    def free(self, row, first, last):
        for c in range(first - 1, last):
            self.cells[row - 1][c] = None


def draw():
    p = Picture()
    # Row 1: the title bar, joined to the spine on the left.
    p.fill(1, 1, COLUMNS, 0x20, BAR)
    p.put(1, 1, [FULL, FULL], 0x11)
    p.put(1, 4, TITLE, BAR_TITLE)
    dots_from = 4 + len(TITLE) + 2
    board_at = COLUMNS - 3 - len(BOARD)
    p.fill(1, dots_from, board_at - 3, DOT, BAR_DOTS)
    p.put(1, board_at - 1, [SQUARE], BAR_BOARD)
    p.put(1, board_at + 1, BOARD, BAR_BOARD)
    p.put(1, COLUMNS - 1, [SHADE_MEDIUM, SHADE_LIGHT], BAR_DOTS)

    # Rows 2 to 20: the spine, a blue bar with a light edge.
    for row in range(2, 21):
        p.put(row, 1, [FULL, LEFT], SPINE)

    # Rows 3 and 18: separators that fade out to the right.
    for row in (3, 18):
        fade = [(3, 26, 0x0B), (27, 50, 0x03), (51, 74, 0x01)]
        for first, last, attr in fade:
            p.fill(row, first, last, LINE, attr)
        p.put(row, 75, [DOT, 0x20, DOT, 0x20, DOT, 0x20], 0x01)

    # Row 19: the tagline on the left; the door's prompts go to columns 43 to 77.
    p.put(19, 4, [SQUARE], TAG_MARK)
    p.put(19, 6, TAGLINE, TAG)
    p.put(19, 6 + len(TAGLINE) + 1, [SQUARE], TAG_MARK)
    p.put(19, 78, [0x20, RIGHT, FULL], SPINE)

    # Rows 20 to 23: the footer band, two rows of blue with half blocks above and below.
    p.fill(20, 1, COLUMNS, LOWER, SPINE)
    p.put(20, 1, [FULL], SPINE)
    for row in (21, 22):
        p.fill(row, 1, COLUMNS, 0x20, FOOTER)
    p.fill(23, 1, COLUMNS - 1, UPPER, SPINE)

    # The places the door writes.
    p.free(2, 3, COLUMNS)
    for row in range(4, 18):
        p.free(row, 3, COLUMNS)
    p.free(19, 43, 77)
    return p


# ---- ANSI -----------------------------------------------------------------------------------

PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def sgr(old, new):
    """The SGR sequence that turns attribute old into new, sending only what changed."""
    if old == new:
        return b""
    parts = []
    bright_off = (old & 0x08) and not (new & 0x08)
    blink_off = (old & 0x80) and not (new & 0x80)
    if bright_off or blink_off:
        parts.append("0")
        old = 0x07
    if (new & 0x08) and not (old & 0x08):
        parts.append("1")
    if (new & 0x80) and not (old & 0x80):
        parts.append("5")
    if (new & 0x07) != (old & 0x07):
        parts.append(str(30 + PC_TO_ANSI[new & 0x07]))
    if (new & 0x70) != (old & 0x70):
        parts.append(str(40 + PC_TO_ANSI[(new >> 4) & 0x07]))
    return b"\x1b[" + ";".join(parts).encode() + b"m"


def runs(cells):
    """Yields (first column, list of cells) for each run of drawn cells in a row (1-based)."""
    col = 0
    while col < COLUMNS:
        if cells[col] is None:
            col += 1
            continue
        start = col
        while col < COLUMNS and cells[col] is not None:
            col += 1
        yield start + 1, cells[start:col]


def encode_ansi(p):
    # Clear and home first; then a reset, since the caller's colours before are unknown.
    out = bytearray(b"\x1b[2J\x1b[H\x1b[0m")
    attr = BLACK
    for row in range(1, ROWS + 1):
        cells = p.cells[row - 1]
        for first, run in runs(cells):
            out += b"\x1b[%d;%dH" % (row, first) if first > 1 else b"\x1b[%dH" % row
            for ch, a in run:
                out += sgr(attr, a)
                attr = a
                out.append(ch)
            # A free stretch after the run is blanked on black whatever the clear left there.
            end = first + len(run)
            if end <= COLUMNS and cells[end - 1] is None:
                out += sgr(attr, BLACK) + b"\x1b[K"
                attr = BLACK
    out += sgr(attr, FOOTER) + b"\x1b[21H"
    return bytes(out)


# ---- AVATAR ---------------------------------------------------------------------------------

def encode_avatar(p):
    out = bytearray(b"\x0c")          # clears on black and homes the cursor
    attr = 0x03
    for row in range(1, ROWS + 1):
        for first, run in runs(p.cells[row - 1]):
            out += bytes([0x16, 0x08, row, first])
            i = 0
            while i < len(run):
                ch, a = run[i]
                if a != attr:
                    out += bytes([0x16, 0x01, a & 0x7F])
                    if a & 0x80:
                        out += b"\x16\x02"
                    attr = a
                n = 1
                while i + n < len(run) and run[i + n] == run[i] and n < 255:
                    n += 1
                if n >= 4:
                    out += bytes([0x19, ch, n])   # ^Y: the character n times
                else:
                    out += bytes([ch] * n)
                i += n
    out += bytes([0x16, 0x01, FOOTER, 0x16, 0x08, 21, 1])
    return bytes(out)


# ---- plain text -----------------------------------------------------------------------------

def encode_ascii():
    """A form feed and a short banner: a plain terminal has no cursor moves, so the door's
    footers and joke follow below it."""
    inner = COLUMNS - 3
    rule = "+" + "-" * inner + "+"
    left = "  " + TITLE
    right = BOARD + "  "
    head = "|" + left + " " * (inner - len(left) - len(right)) + right + "|"
    tag = "|" + ("- " + TAGLINE + " -").center(inner) + "|"
    lines = [rule, head, tag, rule, ""]
    return b"\x0c" + "\r\n".join(lines).encode("ascii") + b"\r\n"


# ---- RIPscrip -------------------------------------------------------------------------------

CELL_W, CELL_H = 8, 14    # the 80 x 25 text window of a 640 x 350 RIP screen


def meganum(value, width=2):
    digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    assert 0 <= value < 36 ** width
    s = ""
    for _ in range(width):
        s = digits[value % 36] + s
        value //= 36
    return s


def rip_text(text):
    return text.replace("\\", "\\\\").replace("!", "\\!").replace("|", "\\|")


def x_of(col):
    return (col - 1) * CELL_W


def y_of(row):
    return (row - 1) * CELL_H


def encode_rip():
    m = meganum
    lines = []
    cmd = lines.append
    cmd("!|*")                                              # reset windows, clear the screen
    cmd("!|w0000" + m(COLUMNS - 1) + m(24) + "12")          # text window 80 x 25, 8 x 14 font
    cmd("!|=00000001|W00")                                  # solid thin lines, copy mode

    def bar(x0, y0, x1, y1, colour):
        cmd("!|S01" + m(colour) + "|B" + m(x0) + m(y0) + m(x1) + m(y1))

    def line(x0, y0, x1, y1, colour):
        cmd("!|c" + m(colour) + "|L" + m(x0) + m(y0) + m(x1) + m(y1))

    def text(x, y, s, colour):
        cmd("!|c" + m(colour) + "|@" + m(x) + m(y) + rip_text(s))

    right = COLUMNS * CELL_W - 1
    # Title bar, with a light top edge and a dark bottom edge.
    bar(0, 0, right, y_of(2) - 1, 1)
    line(0, 0, right, 0, 9)
    line(0, y_of(2) - 1, right, y_of(2) - 1, 0)
    cmd("!|Y00000100")                                      # the 8 x 8 font, horizontal
    text(x_of(4), 3, TITLE, 14)
    board_x = x_of(COLUMNS - 2 - len(BOARD))
    text(board_x, 3, BOARD, 11)
    for i in range(12):
        cx = x_of(4 + len(TITLE) + 2) + i * 24
        if cx + 8 < board_x - 16:
            bar(cx + 2, 6, cx + 4, 8, 9)
    # The spine down the left, with a light edge.
    bar(0, y_of(2), x_of(3) - 6, y_of(21) - 1, 1)
    line(x_of(3) - 5, y_of(2), x_of(3) - 5, y_of(21) - 1, 9)
    # Separators below the title and below the joke, fading to the right.
    for row in (3, 18):
        y = y_of(row) + CELL_H // 2
        line(x_of(3), y, x_of(27) - 1, y, 11)
        line(x_of(27), y, x_of(51) - 1, y, 3)
        line(x_of(51), y, x_of(75) - 1, y, 1)
    # The tagline on row 19.
    text(x_of(6), y_of(19) + 3, TAGLINE, 8)
    bar(x_of(4) + 1, y_of(19) + 4, x_of(4) + 6, y_of(19) + 9, 3)
    tag_end = x_of(6 + len(TAGLINE) + 1)
    bar(tag_end + 1, y_of(19) + 4, tag_end + 6, y_of(19) + 9, 3)
    bar(x_of(79), y_of(19), right, y_of(20) - 1, 1)
    # The footer band on rows 21 and 22, framed by thin lines.
    bar(0, y_of(21) - 4, right, y_of(23) + 3, 1)
    line(0, y_of(21) - 4, right, y_of(21) - 4, 9)
    line(0, y_of(23) + 3, right, y_of(23) + 3, 0)
    rip = "\r\n".join(lines) + "\r\n"
    for l in lines:
        assert len(l) <= 79, l
    # The door's ANSI text then goes on in the footers' colour.
    return rip.encode("ascii") + b"\x1b[0;1;37;44m"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "screens")
    os.makedirs(target, exist_ok=True)
    picture = draw()
    files = {
        "ZANIBUS!.ANS": encode_ansi(picture),
        "ZANIBUS!.AVT": encode_avatar(picture),
        "ZANIBUS!.ASC": encode_ascii(),
        "ZANIBUS!.RIP": encode_rip(),
    }
    for name, data in files.items():
        assert b"\x1a" not in data
        path = os.path.join(target, name)
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, path)
        print("%s: %d bytes" % (path, len(data)))


if __name__ == "__main__":
    main()
