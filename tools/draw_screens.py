#!/usr/bin/env python3
"""Draws the door's background screens into data/screens/.

One picture of CP437 cells is encoded four ways: ZANIBUS!.ANS (ANSI, with a SAUCE record behind a
Ctrl-Z), ZANIBUS!.AVT (AVATAR), ZANIBUS!.ASC (plain text in CP437 block characters, no colour)
and ZANIBUS!.RIP (RIPscrip vector graphics of the same design, for the text of the door to go
over; the ANSI form is its companion on the local screen).

The door writes into the picture: the joke's title on row 2 and its text on rows 4 to 17, from
column 4 up to column 80 (a stored line may hold 77 characters), its prompts on row 19 from column
43 to 77, and its two footers centred on rows 21 and 22. Those cells stay blank: on black, the
footers' on the band colour; every file ends in the footers' colour. The picture uses rows 1 to 23
only and never writes the last column of row 23, so that nothing scrolls on a caller's screen of
24 rows or on a local screen whose bottom two rows hold the status line.

To change the design, edit draw(); to put your board's name into the title bar, change BOARD (and
the footers in door/joke_loop.cpp, whose lengths this script reads); then run the script again.

Usage: tools/draw_screens.py [--check] [output directory]   (default: data/screens)
  --check   writes nothing; exits 1 when a file differs from what the script draws
Python 3 standard library only.
"""

import os
import re
import sys

COLUMNS = 80
ROWS = 23                 # rows the picture draws; 24 and 25 are left to the terminal
LOGO = "ZANIBUSS!"        # the door's name in block letters, at most 38 columns wide
BOARD = "Zanibus Box"
TAGLINE = "Lachen ist die beste Medizin"
ARTIST = "M. Krause"      # SAUCE author and group
GROUP = BOARD
DATE = "20261224"         # SAUCE date, CCYYMMDD

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..")

# The 16 colours of a DOS text screen; only 0 to 7 may be a background (no iCE colours).
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARK_GREY, LIGHT_BLUE, LIGHT_GREEN, LIGHT_CYAN, LIGHT_RED, LIGHT_MAGENTA, YELLOW, WHITE = range(8, 16)

FOOTER_FG, FOOTER_BG = WHITE, BLUE   # the colour the files end in, for the footers on the band

FULL, LOWER, UPPER, LEFT, RIGHT = 0xDB, 0xDC, 0xDF, 0xDD, 0xDE
LIGHT, MEDIUM, DARK = 0xB0, 0xB1, 0xB2
SQUARE, DOT = 0xFE, 0xFA


def attr(fg, bg=BLACK):
    assert 0 <= fg < 16 and 0 <= bg < 8, "background %d would need iCE colours" % bg
    return fg | bg << 4


DEFAULT = attr(GREY)                  # a blank cell after a clear
UNKNOWN = 0x100                       # an attribute not known: any cell's own differs from it


# ---- the places the door writes -------------------------------------------------------------

def c_string_length(literal):
    """The length in bytes of a C string literal's body (escapes \\xHH and \\c count one)."""
    return len(re.sub(r"\\x[0-9A-Fa-f]{1,2}|\\.", "_", literal))


def footer_lengths():
    """The lengths of footer_line_1 and footer_line_2 as the door defines them."""
    path = os.path.join(SOURCE, "door", "joke_loop.cpp")
    with open(path, encoding="latin-1") as f:
        text = f.read()
    lengths = []
    for name in ("footer_line_1", "footer_line_2"):
        m = re.search(name + r'\[80\]\s*=\s*((?:"(?:[^"\\]|\\.)*"\s*)+);', text)
        assert m, "%s not found in %s" % (name, path)
        parts = re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(1))
        lengths.append(sum(c_string_length(p) for p in parts))
    return lengths


def door_places():
    """(row, first column, last column) of every stretch the door writes, 1-based."""
    places = [(2, 4, COLUMNS)]
    places += [(row, 4, COLUMNS) for row in range(4, 18)]
    places.append((19, 43, 77))
    for row, length in zip((21, 22), footer_lengths()):
        first = (COLUMNS - length) // 2 + 1
        places.append((row, first, first + length - 1))
    return places


# ---- the picture ----------------------------------------------------------------------------

class Picture:
    """ROWS x COLUMNS cells, each (CP437 code, attribute)."""

    def __init__(self):
        self.cells = [[(0x20, DEFAULT)] * COLUMNS for _ in range(ROWS)]

    def put(self, row, col, text, a):
        """text: a str (Latin letters stand for themselves) or a list of CP437 codes."""
        codes = [ord(c) for c in text] if isinstance(text, str) else list(text)
        for i, ch in enumerate(codes):
            c = col - 1 + i
            if 0 <= c < COLUMNS:
                assert 0x20 <= ch <= 0xFF, "control byte in the picture"
                self.cells[row - 1][c] = (ch, a)

    def fill(self, row, first, last, ch, a):
        self.put(row, first, [ch] * (last - first + 1), a)

    def pixels(self, row, col, top, bottom):
        """A cell of two pixels (colour numbers, BLACK for none), drawn with the half blocks."""
        if top == bottom:
            cell = (0x20, DEFAULT) if top == BLACK else (FULL, attr(top))
        elif bottom == BLACK:
            cell = (UPPER, attr(top))
        elif top == BLACK:
            cell = (LOWER, attr(bottom))
        elif bottom < 8:
            cell = (UPPER, attr(top, bottom))
        else:
            cell = (LOWER, attr(bottom, top))
        self.cells[row - 1][col - 1] = cell


def gradient(first, last, colours):
    """Columns first..last split evenly into len(colours) stretches: yields (column, colour)."""
    n = last - first + 1
    for i in range(n):
        yield first + i, colours[min(len(colours) - 1, i * len(colours) // n)]


# A block font five pixels high for the logo ('#' a pixel of the letter's face).
FONT = {
    "A": [".##.", "#..#", "####", "#..#", "#..#"], "B": ["###.", "#..#", "###.", "#..#", "###."],
    "C": [".###", "#...", "#...", "#...", ".###"], "D": ["###.", "#..#", "#..#", "#..#", "###."],
    "E": ["####", "#...", "###.", "#...", "####"], "F": ["####", "#...", "###.", "#...", "#..."],
    "G": [".###", "#...", "#.##", "#..#", ".###"], "H": ["#..#", "#..#", "####", "#..#", "#..#"],
    "I": ["#", "#", "#", "#", "#"], "J": ["...#", "...#", "...#", "#..#", ".##."],
    "K": ["#..#", "#.#.", "##..", "#.#.", "#..#"], "L": ["#...", "#...", "#...", "#...", "####"],
    "M": ["#...#", "##.##", "#.#.#", "#...#", "#...#"], "N": ["#..#", "##.#", "#.##", "#..#", "#..#"],
    "O": [".##.", "#..#", "#..#", "#..#", ".##."], "P": ["###.", "#..#", "###.", "#...", "#..."],
    "Q": [".##.", "#..#", "#..#", "#.##", ".###"], "R": ["###.", "#..#", "###.", "#.#.", "#..#"],
    "S": [".###", "#...", ".##.", "...#", "###."], "T": ["###", ".#.", ".#.", ".#.", ".#."],
    "U": ["#..#", "#..#", "#..#", "#..#", ".##."], "V": ["#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#.#.#", "##.##", "#...#"], "X": ["#..#", "#..#", ".##.", "#..#", "#..#"],
    "Y": ["#.#", "#.#", ".#.", ".#.", ".#."], "Z": ["####", "...#", ".##.", "#...", "####"],
    "0": [".##.", "#..#", "#..#", "#..#", ".##."], "1": [".#", "##", ".#", ".#", ".#"],
    "2": ["###.", "...#", ".##.", "#...", "####"], "3": ["###.", "...#", ".##.", "...#", "###."],
    "4": ["#..#", "#..#", "####", "...#", "...#"], "5": ["####", "#...", "###.", "...#", "###."],
    "6": [".##.", "#...", "###.", "#..#", ".##."], "7": ["####", "...#", "..#.", ".#..", ".#.."],
    "8": [".##.", "#..#", ".##.", "#..#", ".##."], "9": [".##.", "#..#", ".###", "...#", ".##."],
    "!": ["#", "#", "#", ".", "#"], ".": [".", ".", ".", ".", "#"], "-": ["...", "...", "###", "...", "..."],
    " ": ["..", "..", "..", "..", ".."],
}


def logo_pixels(text):
    """The logo as rows of pixels: 'F' face, 'S' the side that gives the letters depth."""
    rows = [""] * 5
    for i, ch in enumerate(text.upper()):
        assert ch in FONT, "the logo's font has no %r" % ch
        glyph = FONT[ch]
        for r in range(5):
            rows[r] += ("." if i else "") + glyph[r]
    width = len(rows[0])
    grid = [["."] * width for _ in range(6)]
    for r in range(5):
        for c, p in enumerate(rows[r]):
            if p == "#":
                grid[r][c] = "F"
    for r in range(5):
        for c in range(width):
            if grid[r][c] == "F" and grid[r + 1][c] == ".":
                grid[r + 1][c] = "S"
    return grid


def draw():
    p = Picture()
    plate = BLUE                 # the colour of the spine, the logo's plate and the band

    # Row 1: the title bar, a plate with shaded ends: the board's name on a tab of its own, the
    # tagline, a row of dots.
    p.fill(1, 1, COLUMNS, 0x20, attr(WHITE, plate))
    p.put(1, 1, [LIGHT, MEDIUM, DARK], attr(LIGHT_BLUE, plate))
    p.put(1, 4, [RIGHT], attr(CYAN, plate))
    p.put(1, 5, " " + BOARD + " ", attr(WHITE, CYAN))
    tab_end = 5 + len(BOARD) + 2
    p.put(1, tab_end, [LEFT], attr(CYAN, plate))
    p.put(1, tab_end + 2, [SQUARE], attr(LIGHT_CYAN, plate))
    p.put(1, tab_end + 4, TAGLINE, attr(LIGHT_CYAN, plate))
    for col in range(tab_end + 4 + len(TAGLINE) + 2, COLUMNS - 3, 2):
        p.put(1, col, [DOT], attr(LIGHT_BLUE, plate))
    p.put(1, COLUMNS - 2, [DARK, MEDIUM, LIGHT], attr(LIGHT_BLUE, plate))

    # Rows 2 to 17: the spine, a pillar lit in its middle, with a gap before the text.
    for row in range(2, 18):
        p.put(row, 1, [FULL], attr(plate))
        p.put(row, 2, [DARK if row % 4 else MEDIUM], attr(LIGHT_BLUE, plate))
        p.put(row, 3, [LEFT], attr(plate))

    # Row 3: the frame's lit top edge, fading out to the right.
    p.pixels(3, 3, BLACK, LIGHT_CYAN)
    for col, colour in gradient(4, COLUMNS - 12, [LIGHT_CYAN, CYAN, CYAN, LIGHT_BLUE, BLUE]):
        p.pixels(3, col, BLACK, colour)
    for col in range(COLUMNS - 11, COLUMNS + 1):
        if col in (COLUMNS - 11, COLUMNS - 10, COLUMNS - 8, COLUMNS - 5, COLUMNS - 1):
            p.pixels(3, col, BLACK, BLUE)

    # Rows 18 to 20: the logo in block letters on a plate, faces white to yellow with a dark
    # shadow below; to its right the prompt's slot between the frame's bottom edge and the band.
    logo = logo_pixels(LOGO)
    left = 4
    plate_end = left + len(logo[0])
    assert plate_end <= 42, "the logo is wider than the room left of the prompt"
    face = {18: WHITE, 19: YELLOW, 20: YELLOW}
    for row in (18, 19, 20):
        for col in range(1, plate_end + 1):
            c = col - left
            px = [logo[(row - 18) * 2 + k][c] if 0 <= c < len(logo[0]) else "." for k in (0, 1)]
            colour = {".": plate, "F": face[row], "S": BROWN}
            p.pixels(row, col, colour[px[0]], colour[px[1]])
    for col in range(plate_end + 1, COLUMNS + 1):
        p.pixels(18, col, plate, BLACK)
        p.pixels(20, col, BLACK, LIGHT_BLUE)         # the band's lit top edge
    p.put(19, COLUMNS - 2, [RIGHT, FULL, FULL], attr(plate))

    # Rows 21 and 22: the footers' band, shaded at its ends; row 23 its shadow.
    for row in (21, 22):
        p.fill(row, 1, COLUMNS, 0x20, attr(FOOTER_FG, plate))
        p.put(row, 1, [DARK, MEDIUM, LIGHT], attr(LIGHT_BLUE, plate))
        p.put(row, COLUMNS - 2, [LIGHT, MEDIUM, DARK], attr(LIGHT_BLUE, plate))
    for col in range(2, COLUMNS):
        p.pixels(23, col, DARK_GREY, BLACK)

    # The door's places: blank, on black, or on the band where the footers go.
    for row, first, last in door_places():
        for col in range(first, last + 1):
            p.cells[row - 1][col - 1] = (0x20, attr(FOOTER_FG, plate) if row >= 21 else DEFAULT)
    return p


# ---- ANSI -----------------------------------------------------------------------------------

PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def sgr(old, new):
    """The SGR sequence that turns attribute old into new, sending only what changed. After a
    reset both colours are named: a reset gives the terminal's own default colours, which are
    not grey on black everywhere (a stock xterm is black on white)."""
    if old == new:
        return b""
    parts = []
    reset = bool(old & 0x08) and not (new & 0x08)
    if reset:
        parts.append("0")
    if (new & 0x08) and not (old & 0x08):
        parts.append("1")
    if reset or (new & 0x07) != (old & 0x07):
        parts.append(str(30 + PC_TO_ANSI[new & 0x07]))
    if reset or (new & 0x70) != (old & 0x70):
        parts.append(str(40 + PC_TO_ANSI[(new >> 4) & 0x07]))
    return b"\x1b[" + ";".join(parts).encode() + b"m"


def blank(cell):
    """A cell that the clear leaves as it should be: a blank on black."""
    return cell[0] == 0x20 and cell[1] & 0x70 == 0


def runs(p, row, gap=4):
    """(first column, cells) of the stretches of a row to draw after a clear; stretches closer
    than gap blanks are joined, as writing a few blanks is shorter than moving the cursor."""
    cells = p.cells[row - 1]
    drawn = [not blank(c) for c in cells]
    if row == ROWS:
        drawn[COLUMNS - 1] = False   # writing there would scroll a 23-row screen
    col = 0
    while col < COLUMNS:
        if not drawn[col]:
            col += 1
            continue
        start = end = col
        while col < COLUMNS:
            if drawn[col]:
                end = col
                col += 1
            elif col - end <= gap and any(drawn[col:col + gap - (col - end) + 1]):
                col += 1
            else:
                break
        yield start + 1, cells[start:end + 1]


def ansi_body(p):
    # Grey on black, named, comes before the clear, so that the clear leaves black whatever the
    # caller's colours and the terminal's default ones are; the home after it, since xterm-like
    # terminals do not home on ESC[2J.
    out = bytearray(b"\x1b[0;37;40m\x1b[2J\x1b[H")
    a = DEFAULT
    for row in range(1, ROWS + 1):
        for first, run in runs(p, row):
            out += b"\x1b[%d;%dH" % (row, first) if first > 1 else b"\x1b[%dH" % row
            for ch, cell_attr in run:
                if not (ch == 0x20 and cell_attr & 0x70 == a & 0x70):
                    out += sgr(a, cell_attr)
                    a = cell_attr
                out.append(ch)
    out += sgr(a, attr(FOOTER_FG, FOOTER_BG)) + b"\x1b[21H"
    return bytes(out)


def sauce(data_type, file_type, t_info1, t_info2, flags, font):
    """A SAUCE record (behind a Ctrl-Z and no comment block): what art viewers read."""
    def field(text, n):
        return text.encode("cp437")[:n].ljust(n, b" ")
    rec = bytearray(b"SAUCE00")
    rec += field("ZANIBUSS! background", 35) + field(ARTIST, 20) + field(GROUP, 20)
    rec += DATE.encode("ascii")
    rec += (0).to_bytes(4, "little")                   # file size: filled in below
    rec += bytes([data_type, file_type])
    rec += t_info1.to_bytes(2, "little") + t_info2.to_bytes(2, "little")
    rec += (0).to_bytes(4, "little")                   # TInfo3, TInfo4
    rec += bytes([0, flags])                           # no comments; flags
    rec += font.encode("ascii").ljust(22, b"\0")
    assert len(rec) == 128
    return rec


def with_sauce(body, file_type):
    # ANSiFlags: no iCE colours (bit 0 clear), 8-pixel letters (01), legacy aspect ratio (01).
    rec = sauce(1, file_type, COLUMNS, 25, 0b00010010, "IBM VGA")
    rec[90:94] = len(body).to_bytes(4, "little")
    return body + b"\x1a" + bytes(rec)


def encode_ansi(p):
    return with_sauce(ansi_body(p), 1)


# ---- AVATAR ---------------------------------------------------------------------------------

# Bytes an AVATAR command must not hold: a line feed (the kit's page pause counts them and may
# stop in the middle of a command) and Ctrl-Z (where a screen file ends).
AVT_AVOID = (0x0A, 0x1A)


def encode_avatar(p):
    """A stretch that would start in a column of those numbers starts one column earlier; a row
    of those numbers is reached from the row above; a repeat of those lengths is one shorter."""
    # Grey on black first: the door sends ^L to a caller's terminal as ESC[2J ESC[H, which clears
    # in the colour in force, where an AVATAR ^L clears in attribute 3. Either way the ground is
    # black; which colour is in force after it is not known, so the first character sets its own.
    out = bytearray(b"\x16\x01\x07\x0c")
    a = UNKNOWN
    for row in range(1, ROWS + 1):
        cells = p.cells[row - 1]
        for first, run in runs(p, row):
            if first in AVT_AVOID:
                first, run = first - 1, [cells[first - 2]] + list(run)
            if row in AVT_AVOID:
                out += bytes([0x16, 0x08, row - 1, first, 0x16, 0x04])   # ^V^D: one row down
            else:
                out += bytes([0x16, 0x08, row, first])
            i = 0
            while i < len(run):
                ch, cell_attr = run[i]
                if cell_attr != a and not (ch == 0x20 and cell_attr & 0x70 == a & 0x70):
                    assert cell_attr not in AVT_AVOID, "attribute %d cannot be sent" % cell_attr
                    out += bytes([0x16, 0x01, cell_attr])
                    a = cell_attr
                n = 1
                while i + n < len(run) and run[i + n][0] == ch and n < 255 and (
                        run[i + n][1] == a or (ch == 0x20 and run[i + n][1] & 0x70 == a & 0x70)):
                    n += 1
                if n in AVT_AVOID:
                    n -= 1
                out += bytes([0x19, ch, n]) if n >= 4 else bytes([ch] * n)
                i += n
    out += bytes([0x16, 0x01, attr(FOOTER_FG, FOOTER_BG), 0x16, 0x08, 21, 1])
    assert not any(b in out for b in AVT_AVOID)
    return bytes(out)


# ---- plain text -----------------------------------------------------------------------------

# How light each colour looks on a plain terminal, 0 (black) to 3, for the picture without colour.
LIGHTNESS = [0, 1, 1, 2, 1, 1, 1, 2, 1, 2, 2, 3, 2, 2, 3, 3]
BLOCKS = {FULL: (1, 1), UPPER: (1, 0), LOWER: (0, 1), 0x20: (0, 0),
          LIGHT: (0.25, 0.25), MEDIUM: (0.5, 0.5), DARK: (0.75, 0.75), LEFT: (0.5, 0.5),
          RIGHT: (0.5, 0.5)}


def mono(cell, beside_text=False):
    """The character that shows a cell without colour: text as it is; blocks by how light their
    halves are, a light half as a half block, dark grounds as shades; a blank beside text stays
    blank."""
    ch, a = cell
    if ch not in BLOCKS or (ch == 0x20 and beside_text):
        return ch
    if ch in (LEFT, RIGHT) and a & 0x70 == 0:
        return ch
    fg, bg = LIGHTNESS[a & 0x0F], LIGHTNESS[(a >> 4) & 0x07]
    top, bottom = (fg * f + bg * (1 - f) for f in BLOCKS[ch])
    lit_top = top >= 2 or (top >= 1 and bottom == 0)
    lit_bottom = bottom >= 2 or (bottom >= 1 and top == 0)
    if lit_top and lit_bottom:
        return FULL
    if lit_top or lit_bottom:
        return UPPER if lit_top else LOWER
    level = (top + bottom) / 2
    for limit, shade in ((0.5, 0x20), (1.25, LIGHT), (1.75, MEDIUM), (2.5, DARK)):
        if level < limit:
            return shade
    return FULL


def encode_ascii(p):
    """A form feed and the picture's rows 1 to 20 in CP437 characters, no colour: a plain
    terminal has no cursor moves, so the door's footers and joke follow from row 21 on. No line
    reaches column 80, where terminals differ in how they wrap."""
    lines = []
    for row in range(1, 21):
        cells = p.cells[row - 1]
        text = bytes(mono(c, any(0 <= i < COLUMNS and cells[i][0] not in BLOCKS for i in (col - 1, col + 1)))
                     for col, c in enumerate(cells[:COLUMNS - 1]))
        lines.append(text.rstrip(b" "))
    return b"\x0c" + b"".join(l + b"\r\n" for l in lines)


# ---- RIPscrip -------------------------------------------------------------------------------

CELL_W, CELL_H = 8, 14    # a cell of the 80 x 25 text window on the 640 x 350 RIP screen
HALF = CELL_H // 2
# Fill patterns of RIPscrip for the shade characters: close dots, interleave, solid.
SHADE_PATTERN = {LIGHT: 11, MEDIUM: 9, DARK: 1}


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


def half_colours(cell):
    """(top, bottom, pattern): the colours of a cell's two halves as bars; for a shade character
    its colour, its ground and its fill pattern."""
    ch, a = cell
    fg, bg = a & 0x0F, (a >> 4) & 0x07
    if ch == FULL:
        return fg, fg, None
    if ch == UPPER:
        return fg, bg, None
    if ch == LOWER:
        return bg, fg, None
    if ch in SHADE_PATTERN:
        return fg, bg, SHADE_PATTERN[ch]
    return bg, bg, None


def letter(ch):
    """A character that RIP text draws: not a blank, a block, a shade, the square or the dot."""
    return 0x21 <= ch <= 0xFE and ch != 0x7F and ch not in BLOCKS and ch not in (SQUARE, DOT)


def encode_rip(p):
    m = meganum
    cmds = []
    cmds.append("*")                                            # reset windows, clear the screen
    cmds.append("w0000" + m(COLUMNS - 1) + m(24) + "12")        # text window 80 x 25, 8 x 14
    cmds.append("=00000001")                                    # solid thin lines
    cmds.append("W00")                                          # copy mode
    cmds.append("Y00000100")                                    # the 8 x 8 font, horizontal

    style = [None]

    def bar(x0, y0, x1, y1, colour, pattern=1):
        if style[0] != (pattern, colour):
            cmds.append("S" + m(pattern) + m(colour))
            style[0] = (pattern, colour)
        cmds.append("B" + m(x0) + m(y0) + m(x1) + m(y1))

    pen = [None]

    def text_colour(colour):
        if pen[0] != colour:
            cmds.append("c" + m(colour))
            pen[0] = colour

    # Bars: each half row's stretches of one colour; shades as patterned bars over their ground.
    for row in range(1, ROWS + 1):
        cells = p.cells[row - 1]
        y = (row - 1) * CELL_H
        for half, (y0, y1) in enumerate(((y, y + HALF - 1), (y + HALF, y + CELL_H - 1))):
            col = 0
            while col < COLUMNS:
                top, bottom, pattern = half_colours(cells[col])
                colour = (top, bottom)[half] if pattern is None else bottom
                end = col
                while end + 1 < COLUMNS:
                    t, b, pt = half_colours(cells[end + 1])
                    if ((t, b)[half] if pt is None else b) != colour:
                        break
                    end += 1
                if colour != BLACK:
                    bar(col * CELL_W, y0, (end + 1) * CELL_W - 1, y1, colour)
                col = end + 1
        col = 0
        while col < COLUMNS:
            ch, a = cells[col]
            if ch not in SHADE_PATTERN:
                col += 1
                continue
            end = col
            while end + 1 < COLUMNS and cells[end + 1] == cells[col]:
                end += 1
            # The pattern's gaps show black, so on a coloured ground the darker shades are solid.
            x0, x1 = col * CELL_W, (end + 1) * CELL_W - 1
            if a & 0x70 == 0:
                bar(x0, y, x1, y + CELL_H - 1, a & 0x0F, SHADE_PATTERN[ch])
            elif ch != LIGHT:
                bar(x0, y, x1, y + CELL_H - 1, a & 0x0F)
            col = end + 1
        # The half blocks of the left and the right half.
        for col in range(COLUMNS):
            ch, a = cells[col]
            if ch in (LEFT, RIGHT):
                x = col * CELL_W + (0 if ch == LEFT else CELL_W // 2)
                bar(x, y, x + CELL_W // 2 - 1, y + CELL_H - 1, a & 0x0F)
        # Text: stretches of letters of one colour in the 8 x 8 font, centred in the cells; the
        # small square and the dot as little bars.
        col = 0
        while col < COLUMNS:
            ch, a = cells[col]
            fg, x = a & 0x0F, col * CELL_W
            if ch in (SQUARE, DOT):
                r = 2 if ch == SQUARE else 1
                bar(x + 4 - r, y + HALF - r, x + 3 + r, y + HALF - 1 + r, fg)
            if not letter(ch):
                col += 1
                continue
            end = col
            while end + 1 < COLUMNS and (letter(cells[end + 1][0]) or (
                    cells[end + 1][0] == 0x20 and end + 2 < COLUMNS and
                    letter(cells[end + 2][0]))) and cells[end + 1][1] & 0x0F == fg:
                end += 1
            text_colour(fg)
            text = bytes(c for c, _ in cells[col:end + 1]).decode("latin-1")
            cmds.append("@" + m(x) + m(y + 3) + rip_text(text))
            col = end + 1

    # Commands joined into lines of at most 79 characters.
    lines, line = [], "!"
    for c in cmds:
        if len(line) + 1 + len(c) > 79:
            lines.append(line)
            line = "!"
        line += "|" + c
    lines.append(line)
    rip = "\r\n".join(lines) + "\r\n"
    # The door's ANSI text then goes on in the footers' colour.
    return rip.encode("latin-1") + b"\x1b[0;37;40m" + sgr(DEFAULT, attr(FOOTER_FG, FOOTER_BG))


# ---- the files ------------------------------------------------------------------------------

def screens():
    picture = draw()
    return {
        "ZANIBUS!.ANS": encode_ansi(picture),
        "ZANIBUS!.AVT": encode_avatar(picture),
        "ZANIBUS!.ASC": encode_ascii(picture),
        "ZANIBUS!.RIP": encode_rip(picture),
    }


def main():
    args = sys.argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    target = args[0] if args else os.path.join(SOURCE, "data", "screens")
    stale = []
    for name, data in screens().items():
        assert name.endswith(".ANS") or b"\x1a" not in data, name
        path = os.path.join(target, name)
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                stale.append(path)
            continue
        os.makedirs(target, exist_ok=True)
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, path)
        print("%s: %d bytes" % (path, len(data)))
    for path in stale:
        print("%s differs from what %s draws" % (path, os.path.basename(__file__)), file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
