#!/usr/bin/env python3
"""Draws the intro's built-in pictures and palette and writes them as C++ sources.

    python3 tools/draw_intro_art.py                  writes intro/assets/*.cpp
    python3 tools/draw_intro_art.py --preview DIR    also writes enlarged PNG previews to DIR
    python3 tools/draw_intro_art.py --check          only tells whether the sources are current

The lettering comes from the block font below: drawn 1:1 for the small texts and enlarged with a
smoothing filter for the logo. A glow is blurred out of the letters and shaded in the image's own
glow colours. Pictures are stored as pixel runs (colour, count) from the bottom-left corner, row
by row upwards, runs as long as possible (up to 255) and running on across row ends.

Standard library only, so that the pictures can be drawn again on any machine.
"""

import argparse
import math
import os
import struct
import sys
import zlib

# ---- palette ------------------------------------------------------------------------------------

# Ranges of the palette. "values" ranges list every entry; "ramp" ranges give only their two ends
# and are filled smoothly between them.
PALETTE_RANGES = [
    (0, "values", [(0, 0, 0), (0, 0, 42), (0, 42, 0), (0, 42, 42), (42, 0, 0), (42, 0, 42),
                   (42, 21, 0), (42, 42, 42), (21, 21, 21), (21, 21, 63), (21, 63, 21),
                   (21, 63, 63), (63, 21, 21), (63, 21, 63), (63, 63, 21), (63, 63, 63)],
     "text colours"),
    (16, "values", [(v, v, v) for v in (59, 55, 52, 48, 45, 42, 38, 35, 31, 28, 25, 21, 18, 14,
                                        11, 8)], "grey ramp"),
    (32, "values", [(v, 0, 0) for v in (63, 59, 56, 53, 50, 47, 44, 41, 38, 34, 31, 28, 25, 22,
                                        19, 16)], "red ramp"),
    (48, "values", [(63, v, v) for v in (54, 46, 39, 31, 23, 16, 8, 0)], "pink to red"),
    (56, "ramp", (8, (63, 42, 23), (39, 19, 0)), "orange, light to dark"),
    (64, "ramp", (8, (63, 63, 54), (63, 61, 0)), "pale yellow to yellow"),
    (72, "ramp", (8, (57, 54, 0), (16, 16, 0)), "yellow to dark olive"),
    (80, "ramp", (8, (52, 63, 23), (24, 39, 0)), "yellow-green, light to dark"),
    (88, "ramp", (8, (54, 63, 54), (0, 63, 0)), "pale green to green"),
    (96, "values", [(0, v, 0) for v in (63, 61, 59, 56, 54, 52, 50, 48, 46, 44, 42, 40, 38, 36,
                                        34, 32, 30, 28, 26, 24, 21, 19, 17, 15, 13, 11, 9, 7, 5,
                                        3, 1, 0)], "green ramp"),
    (128, "ramp", (8, (23, 47, 63), (0, 23, 39)), "sky blue, light to dark"),
    (136, "ramp", (8, (54, 54, 63), (0, 1, 63)), "pale blue to blue"),
    (144, "values", [(0, 0, v) for v in (63, 59, 56, 53, 50, 47, 44, 41, 38, 34, 31, 28, 25, 22,
                                         19, 16)], "blue ramp"),
    (160, "ramp", (8, (60, 54, 63), (42, 0, 63)), "lavender to violet"),
    (168, "ramp", (8, (38, 0, 57), (10, 0, 16)), "violet, darkening"),
    (176, "ramp", (8, (63, 54, 63), (63, 0, 63)), "pale magenta to magenta"),
    (184, "ramp", (8, (56, 0, 57), (16, 0, 16)), "magenta, darkening"),
    (192, "ramp", (32, (63, 58, 55), (10, 8, 3)), "flesh to brown, light to dark"),
    (224, "values", [(0, 0, 0)] * 8, "black"),
    (232, "circle", (23, 49, 10), "colour circle"),
    (255, "values", [(63, 63, 63)], "white"),
]


def ramp(count, first, last):
    """count entries from first to last, each channel on a straight line, rounded half up."""
    steps = count - 1
    return [tuple((2 * (a * (steps - i) + b * i) + steps) // (2 * steps)
                  for a, b in zip(first, last))
            for i in range(count)]


def colour_circle(count, high, low):
    """count entries around the hue circle red, yellow, green, cyan, blue, magenta and back to red,
    every channel between low and high; the first and the last entry are both red."""
    span = high - low
    entries = []
    for k in range(count):
        # position along the six edges of the colour cube's hue hexagon, 0 .. 6 * span
        p = (2 * k * 6 * span + (count - 1)) // (2 * (count - 1))
        edge, f = divmod(p, span)
        edge %= 6
        rise, fall = low + f, high - f
        entries.append([(high, rise, low), (fall, high, low), (low, high, rise),
                        (low, fall, high), (rise, low, high), (high, low, fall)][edge])
    return entries


def build_palette():
    palette = [None] * 256
    for first, kind, data, _ in PALETTE_RANGES:
        if kind == "values":
            entries = list(data)
        elif kind == "ramp":
            entries = ramp(*data)
        else:
            entries = colour_circle(*data)
        for i, e in enumerate(entries):
            assert palette[first + i] is None, f"palette entry {first + i} given twice"
            palette[first + i] = tuple(e)
    assert all(e is not None for e in palette), "palette has gaps"
    assert all(0 <= c <= 63 for e in palette for c in e)
    return palette


# ---- font ---------------------------------------------------------------------------------------

# Block letters, ten rows high, strokes two pixels wide. Each glyph is as wide as its rows.
FONT_ROWS = 10
FONT_SOURCE = """
A .#####. ####### ##...## ##...## ####### ####### ##...## ##...## ##...## ##...##
B ######. ####### ##...## ##...## ######. ####### ##...## ##...## ####### ######.
C .###### ####### ##..... ##..... ##..... ##..... ##..... ##..... ####### .######
D ######. ####### ##...## ##...## ##...## ##...## ##...## ##...## ####### ######.
E ####### ####### ##..... ##..... ######. ######. ##..... ##..... ####### #######
I ## ## ## ## ## ## ## ## ## ##
K ##...## ##...## ##..##. ##.##.. ####... ####... ##.##.. ##..##. ##...## ##...##
L ##..... ##..... ##..... ##..... ##..... ##..... ##..... ##..... ####### #######
M ##...## ###.### ####### ##.#.## ##...## ##...## ##...## ##...## ##...## ##...##
N ##...## ###..## ###..## ####.## ####.## ##.#### ##.#### ##..### ##..### ##...##
O .#####. ####### ##...## ##...## ##...## ##...## ##...## ##...## ####### .#####.
P ######. ####### ##...## ##...## ####### ######. ##..... ##..... ##..... ##.....
R ######. ####### ##...## ##...## ####### ######. ##.##.. ##..##. ##...## ##...##
S .###### ####### ##..... ##..... ######. .###### .....## .....## ####### ######.
U ##...## ##...## ##...## ##...## ##...## ##...## ##...## ##...## ####### .#####.
X ##...## ##...## .##.##. .##.##. ..###.. ..###.. .##.##. .##.##. ##...## ##...##
Z ####### ####### .....## ....##. ...##.. ..##... .##.... ##..... ####### #######
0 .#####. ####### ##...## ##..### ##.#.## ##.#.## ###..## ##...## ####### .#####.
1 .### #### ..## ..## ..## ..## ..## ..## ..## ..##
2 ######. ####### .....## .....## .###### ######. ##..... ##..... ####### #######
3 ######. ####### .....## .....## .###### .###### .....## .....## ####### ######.
4 ##...## ##...## ##...## ##...## ####### ####### .....## .....## .....## .....##
5 ####### ####### ##..... ##..... ######. ####### .....## .....## ####### ######.
6 .###### ####### ##..... ##..... ######. ####### ##...## ##...## ####### .#####.
7 ####### ####### .....## .....## .....## .....## .....## .....## .....## .....##
8 .#####. ####### ##...## ##...## ####### ####### ##...## ##...## ####### .#####.
9 .#####. ####### ##...## ##...## ####### .###### .....## .....## ####### ######.
: .. .. ## ## .. .. ## ## .. ..
. .. .. .. .. .. .. .. .. ## ##
+ ...... ...... ..##.. ..##.. ###### ###### ..##.. ..##.. ...... ......
- ...... ...... ...... ...... ###### ###### ...... ...... ...... ......
"""
SPACE_WIDTH = 4      # pixels of a space at 1:1
LETTER_GAP = 2       # pixels between glyphs at 1:1


def parse_font(source):
    font = {}
    for line_no, line in enumerate(source.strip("\n").split("\n"), 1):
        char, rows = line[0], line[2:].split()
        if len(rows) != FONT_ROWS or len({len(r) for r in rows}) != 1:
            raise SystemExit(f"{__file__}: font line {line_no} ({char!r}): "
                             f"want {FONT_ROWS} rows of one width, got {[len(r) for r in rows]}")
        font[char] = [[1 if c == "#" else 0 for c in row] for row in rows]
    return font


FONT = parse_font(FONT_SOURCE)


def text_cells(text):
    """The text as one bitmap of font cells (rows of 0/1), glyphs LETTER_GAP apart."""
    columns = []
    for n, char in enumerate(text):
        if n:
            columns += [[0] * FONT_ROWS] * LETTER_GAP
        if char == " ":
            columns += [[0] * FONT_ROWS] * SPACE_WIDTH
            continue
        if char not in FONT:
            raise SystemExit(f"{__file__}: no glyph for {char!r} in {text!r}")
        glyph = FONT[char]
        columns += [[glyph[r][c] for r in range(FONT_ROWS)] for c in range(len(glyph[0]))]
    return [[col[r] for col in columns] for r in range(FONT_ROWS)]


# ---- drawing ------------------------------------------------------------------------------------

def blank(width, height, value=0):
    return [[value] * width for _ in range(height)]


def stamp(mask, cells, left, top, scale_x=1.0, scale_y=1.0, slant=0.0):
    """ORs the cell bitmap into mask with its top-left corner at (left, top), enlarged by the
    scales. Enlarged cells are sampled bilinearly and cut at one half, which keeps straight edges
    where they are and turns stair steps and corners into clean bevels. slant shifts each row
    right by slant cells per cell of height above the baseline (an italic)."""
    rows, cols = len(cells), len(cells[0])

    def cell(r, c):
        return cells[r][c] if 0 <= r < rows and 0 <= c < cols else 0

    out_w = int(math.ceil((cols + slant * rows) * scale_x))
    out_h = int(round(rows * scale_y))
    for y in range(out_h):
        v = (y + 0.5) / scale_y - 0.5
        for x in range(out_w):
            u = (x + 0.5) / scale_x - 0.5 - slant * (rows - 0.5 - v)
            if scale_x == 1.0 and scale_y == 1.0 and slant == 0.0:
                on = cell(y, x)  # 1:1, the bitmap as it is
            else:
                r0, c0 = math.floor(v), math.floor(u)
                fr, fc = v - r0, u - c0
                value = ((1 - fr) * ((1 - fc) * cell(r0, c0) + fc * cell(r0, c0 + 1)) +
                         fr * ((1 - fc) * cell(r0 + 1, c0) + fc * cell(r0 + 1, c0 + 1)))
                on = value >= 0.5
            if on and 0 <= top + y < len(mask) and 0 <= left + x < len(mask[0]):
                mask[top + y][left + x] = 1
    return out_w, out_h


def text_width(text):
    """Width of the text at 1:1."""
    return len(text_cells(text)[0])


def blur(grid, sigma):
    """Separable Gaussian blur; outside the grid counts as 0."""
    radius = int(math.ceil(3 * sigma))
    kernel = [math.exp(-(i * i) / (2 * sigma * sigma)) for i in range(-radius, radius + 1)]
    total = sum(kernel)
    kernel = [k / total for k in kernel]
    h, w = len(grid), len(grid[0])
    tmp = blank(w, h, 0.0)
    for y in range(h):
        row = grid[y]
        for x in range(w):
            s = 0.0
            for i, k in enumerate(kernel):
                xx = x + i - radius
                if 0 <= xx < w:
                    s += k * row[xx]
            tmp[y][x] = s
    out = blank(w, h, 0.0)
    for y in range(h):
        for x in range(w):
            s = 0.0
            for i, k in enumerate(kernel):
                yy = y + i - radius
                if 0 <= yy < h:
                    s += k * tmp[yy][x]
            out[y][x] = s
    return out


def distance(mask, reach):
    """Euclidean distance from every pixel to the nearest letter pixel, capped at reach."""
    h, w = len(mask), len(mask[0])
    far = reach + 1
    # per row: horizontal distance to the nearest letter pixel in that row
    across = []
    for row in mask:
        d = [far] * w
        last = None
        for x in range(w):
            if row[x]:
                last = x
            if last is not None:
                d[x] = min(far, x - last)
        last = None
        for x in range(w - 1, -1, -1):
            if row[x]:
                last = x
            if last is not None:
                d[x] = min(d[x], last - x)
        across.append(d)
    out = blank(w, h, float(far))
    for y in range(h):
        for yy in range(max(0, y - reach), min(h, y + reach + 1)):
            dy2 = (yy - y) ** 2
            src = across[yy]
            dst = out[y]
            for x in range(w):
                dx = src[x]
                if dx <= reach:
                    v = math.sqrt(dx * dx + dy2)
                    if v < dst[x]:
                        dst[x] = v
    return out


BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def glow_field(mask, reach, sigma, gain, ring_share):
    """How strongly each pixel glows, 0..1: a ring that fades out linearly over reach pixels from
    the letters' edge, mixed with a blur of the letters (sigma, gain) that makes the glow fuller
    where letters stand close together. ring_share is the ring's part of the mix."""
    h, w = len(mask), len(mask[0])
    dist = distance(mask, int(math.ceil(reach)) + 1)
    soft = blur(mask, sigma)
    return [[ring_share * max(0.0, 1.0 - (dist[y][x] - 1.0) / reach) +
             (1.0 - ring_share) * min(1.0, soft[y][x] * gain)
             for x in range(w)] for y in range(h)]


def shade(mask, glow, letter_colour, glow_colours, cut, dither):
    """Colours the picture: letters in letter_colour; around them glow_colours (brightest first)
    by the glow, black where the glow is below cut. With dither the steps between glow colours
    are blended by an ordered dither."""
    levels = len(glow_colours)
    h, w = len(mask), len(mask[0])
    out = blank(w, h)
    for y in range(h):
        for x in range(w):
            if mask[y][x]:
                out[y][x] = letter_colour
                continue
            t = (glow[y][x] - cut) / (1.0 - cut)   # 0 at the cut, 1 at full glow
            pos = (1.0 - t) * levels                # 0 = brightest glow colour
            if dither:
                pos += (BAYER4[y % 4][x % 4] + 0.5) / 16 - 0.5
            if t <= 0 or pos >= levels:
                continue
            out[y][x] = glow_colours[max(0, min(levels - 1, int(pos)))]
    return out


# ---- the pictures -------------------------------------------------------------------------------

# What the pictures say. The closing lines of the intro and the door's footer name the same board
# and numbers.
BOARD_NAME = ("ZANIBUS", "BOX")
DIAL_IN = [("LINE 1:", "+49 30 23125 101", "33600"),
           ("LINE 2:", "+49 30 23125 102", "28800"),
           ("LINE 3:", "+49 30 23125 103", "14400")]
CREDIT = "CODE: M.KRAUSE"

# The colours of each picture: letters, then the glow from the letters outwards.
LOGO_COLOURS = (143, [176, 178, 180, 182, 184, 186, 188, 190])
PANEL_COLOURS = (96, [104, 105, 106, 107, 109, 111, 113, 116, 119])
BANNER_COLOURS = (71, [32, 34, 36, 38, 40, 42, 44, 46])


def bar_cells(width):
    """A bar as thick as a letter's middle stroke, width cells long."""
    return [[1 if 4 <= r <= 5 else 0] * width for r in range(FONT_ROWS)]


def join_cells(*parts):
    return [sum((part[r] for part in parts), []) for r in range(FONT_ROWS)]


def draw_board_logo():
    """The board's name in two lines of slanted block letters, the short second word flanked by
    bars so that both lines are equally wide."""
    width, height = 325, 79
    scale_x, scale_y, slant = 4.2, 3.0, 0.2
    first = text_cells(BOARD_NAME[0])
    word = text_cells(BOARD_NAME[1])
    gap = LETTER_GAP + 1
    bar = (len(first[0]) - len(word[0]) - 2 * gap) // 2
    space = [[0] * gap for _ in range(FONT_ROWS)]
    second = join_cells(bar_cells(bar), space, word, space, bar_cells(bar))
    mask = blank(width, height)
    for n, cells in enumerate((first, second)):
        w = int(math.ceil((len(cells[0]) + slant * FONT_ROWS) * scale_x))
        stamp(mask, cells, (width - w) // 2, 6 + n * 37, scale_x, scale_y, slant)
    glow = glow_field(mask, reach=6.0, sigma=2.5, gain=1.5, ring_share=0.5)
    return width, height, shade(mask, glow, *LOGO_COLOURS, cut=0.08, dither=True)


def draw_lines_panel():
    """The three dial-in lines in columns: label, number, speed (right-aligned)."""
    width, height = 280, 44
    mask = blank(width, height)
    label_w = max(text_width(label) for label, _, _ in DIAL_IN)
    number_w = max(text_width(number) for _, number, _ in DIAL_IN)
    speed_w = max(text_width(speed) for _, _, speed in DIAL_IN)
    gap = 8
    total = label_w + gap + number_w + gap + speed_w
    left = (width - total) // 2
    for n, (label, number, speed) in enumerate(DIAL_IN):
        top = 3 + n * 14
        stamp(mask, text_cells(label), left, top)
        stamp(mask, text_cells(number), left + label_w + gap, top)
        stamp(mask, text_cells(speed), left + total - text_width(speed), top)
    glow = glow_field(mask, reach=3.0, sigma=1.4, gain=2.0, ring_share=0.5)
    return width, height, shade(mask, glow, *PANEL_COLOURS, cut=0.05, dither=False)


def draw_credit_banner():
    """The author's credit in block letters of double height."""
    width, height = 150, 37
    mask = blank(width, height)
    w = text_width(CREDIT)
    stamp(mask, text_cells(CREDIT), (width - w) // 2, (height - 2 * FONT_ROWS) // 2, 1.0, 2.0)
    glow = glow_field(mask, reach=4.0, sigma=1.5, gain=2.0, ring_share=0.6)
    return width, height, shade(mask, glow, *BANNER_COLOURS, cut=0.06, dither=True)


def draw_strip(light_at_top):
    """A grey band piece: three rows of each colour 17..31, light to dark, and one black row at
    the dark end."""
    rows = [c for c in range(17, 32) for _ in range(3)] + [0]
    if not light_at_top:
        rows.reverse()
    return 640, len(rows), [[c] * 640 for c in rows]


# ---- output -------------------------------------------------------------------------------------

def encode_runs(pixels):
    """Runs of (colour, count) from the bottom-left corner, rows upwards, up to 255 a run."""
    runs = []
    for row in reversed(pixels):
        for c in row:
            if runs and runs[-1][0] == c and runs[-1][1] < 255:
                runs[-1][1] += 1
            else:
                runs.append([c, 1])
    return runs


# The sizes the scene places the pictures in.
PICTURE_SIZES = {"board_logo": (325, 79), "lines_panel": (280, 44), "credit_banner": (150, 37)}


def check_picture(name, pixels, letter_and_glow):
    """Stops with a message when a drawing came out in the wrong size or colours: the scene places
    the pictures by size, and stars pass behind every colour above 28 only."""
    width, height = PICTURE_SIZES[name]
    allowed = {0, letter_and_glow[0], *letter_and_glow[1]}
    if len(pixels) != height or any(len(row) != width for row in pixels):
        raise SystemExit(f"{__file__}: {name} is not {width} x {height}")
    stray = {c for row in pixels for c in row} - allowed
    if stray:
        raise SystemExit(f"{__file__}: {name} uses colours {sorted(stray)} beyond its own")
    if any(0 < c <= 28 for c in allowed):
        raise SystemExit(f"{__file__}: {name} has colours at or below 28")


def cpp_image(name, comment, width, height, pixels):
    runs = encode_runs(pixels)
    colours = sorted({c for row in pixels for c in row})
    lines = [f"// {comment}",
             f"// {width} x {height} pixels in {len(runs)} runs; colours {', '.join(map(str, colours))}.",
             "// Drawn by tools/draw_intro_art.py: change the script and run it again, not this file.",
             '#include "intro/assets/assets.hpp"',
             '#include "intro/assets/run_check.hpp"',
             "",
             "namespace intro {",
             "",
             "namespace {",
             f"constexpr std::uint8_t {name}_runs[] = {{"]
    flat = [v for r in runs for v in r]
    for i in range(0, len(flat), 24):
        lines.append("    " + ", ".join(str(v) for v in flat[i:i + 24]) + ",")
    lines += ["};",
              f"static_assert(run_pixels({name}_runs) == {width} * {height});",
              "} // namespace",
              "",
              f"const RunImage {name}{{{name}_runs, run_count({name}_runs), {width}, {height}}};",
              "",
              "} // namespace intro",
              ""]
    return "\n".join(lines)


def cpp_strips(top, bottom):
    parts = ["// The two pieces of the grey bands: three rows of each grey 17..31 and one black row.",
             "// Drawn by tools/draw_intro_art.py: change the script and run it again, not this file.",
             '#include "intro/assets/assets.hpp"',
             '#include "intro/assets/run_check.hpp"',
             "",
             "namespace intro {",
             "",
             "namespace {"]
    for name, (width, height, pixels) in (("strip_light_top", top), ("strip_light_bottom", bottom)):
        runs = encode_runs(pixels)
        parts.append(f"// {width} x {height} pixels in {len(runs)} runs")
        parts.append(f"constexpr std::uint8_t {name}_runs[] = {{")
        flat = [v for r in runs for v in r]
        for i in range(0, len(flat), 24):
            parts.append("    " + ", ".join(str(v) for v in flat[i:i + 24]) + ",")
        parts += ["};", f"static_assert(run_pixels({name}_runs) == {width} * {height});", ""]
    parts += ["} // namespace", ""]
    for name, (width, height, _) in (("strip_light_top", top), ("strip_light_bottom", bottom)):
        parts.append(f"const RunImage {name}{{{name}_runs, run_count({name}_runs), "
                     f"{width}, {height}}};")
    parts += ["", "} // namespace intro", ""]
    return "\n".join(parts)


def cpp_palette(palette):
    lines = ["// The intro's 256 colours as 6-bit red, green, blue.",
             "// Drawn by tools/draw_intro_art.py: change the script and run it again, not this file.",
             '#include "intro/assets/assets.hpp"',
             "",
             "namespace intro {",
             "",
             "const std::array<PaletteEntry, 256> intro_palette{{"]
    for first, kind, data, what in PALETTE_RANGES:
        count = len(data) if kind == "values" else data[0]
        last = first + count - 1
        lines.append(f"    // {first}..{last}: {what}" if last != first else f"    // {first}: {what}")
        for i in range(first, last + 1, 4):
            cells = [f"{{{r}, {g}, {b}}}" for r, g, b in palette[i:min(last + 1, i + 4)]]
            lines.append("    " + ", ".join(cells) + ",")
    lines += ["}};", "", "} // namespace intro", ""]
    return "\n".join(lines)


# Where the scene puts the pictures: (name, cursor x, cursor y = bottom row).
SCENE_PLACEMENTS = [("strip_light_top", 0, 96), ("strip_light_bottom", 0, 50),
                    ("strip_light_bottom", 0, 525), ("strip_light_top", 0, 571),
                    ("board_logo", 158, 240), ("lines_panel", 180, 300),
                    ("credit_banner", 245, 390)]


def draw_runs(canvas, runs, width, cx, cy):
    """Draws runs the way the intro's reader does: from the cursor (bottom-left) rightwards,
    then row by row upwards, runs carried on across row ends."""
    x, y = cx, cy
    for colour, count in runs:
        while count:
            n = min(count, cx + width - x)
            canvas[y][x:x + n] = [colour] * n
            count -= n
            x += n
            if x == cx + width:
                x, y = cx, y - 1


def scene_preview(images):
    """The canvas as the first frame shows it (window at row 50), without stars and bars."""
    canvas = blank(640, 614)
    for name, cx, cy in SCENE_PLACEMENTS:
        width, _, pixels = images[name]
        draw_runs(canvas, encode_runs(pixels), width, cx, cy)
    return canvas[50:530]


def write_png(path, pixels, palette, scale):
    """An 8-bit RGB PNG of the picture through the palette, each pixel scale x scale."""
    h, w = len(pixels), len(pixels[0])
    lut = [bytes(((r * 255 + 31) // 63, (g * 255 + 31) // 63, (b * 255 + 31) // 63))
           for r, g, b in palette]
    raw = bytearray()
    for row in pixels:
        line = b"".join(lut[c] * scale for c in row)
        for _ in range(scale):
            raw += b"\x00" + line

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", w * scale, h * scale, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(png)
    os.replace(tmp, path)


def write_if_changed(path, text, check):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return True
    except FileNotFoundError:
        pass
    if check:
        print(f"{path}: out of date", file=sys.stderr)
        return False
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)
    print(f"wrote {path}")
    return True


def main():
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", default=os.path.join(repo, "intro", "assets"),
                        help="folder for the C++ sources (default: intro/assets)")
    parser.add_argument("--preview", metavar="DIR", help="also write PNG previews to DIR")
    parser.add_argument("--scale", type=int, default=3, help="preview enlargement (default 3)")
    parser.add_argument("--check", action="store_true",
                        help="write nothing; exit 1 when a source differs from what is drawn")
    args = parser.parse_args()

    palette = build_palette()
    top, bottom = draw_strip(True), draw_strip(False)
    pictures = [
        ("board_logo", "The board's name in block letters, blue with a magenta glow.",
         draw_board_logo()),
        ("lines_panel", "The board's three dial-in lines, bright green with a darker green glow.",
         draw_lines_panel()),
        ("credit_banner", "The intro's author, yellow with a red glow.", draw_credit_banner()),
    ]
    for (name, _, picture), colours in zip(pictures, (LOGO_COLOURS, PANEL_COLOURS, BANNER_COLOURS)):
        check_picture(name, picture[2], colours)

    ok = True
    ok &= write_if_changed(os.path.join(args.out, "palette.cpp"), cpp_palette(palette), args.check)
    ok &= write_if_changed(os.path.join(args.out, "strips.cpp"), cpp_strips(top, bottom), args.check)
    for name, comment, (w, h, pixels) in pictures:
        ok &= write_if_changed(os.path.join(args.out, name + ".cpp"),
                               cpp_image(name, comment, w, h, pixels), args.check)

    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
        for name, _, (w, h, pixels) in pictures + [("strip_light_top", "", top),
                                                   ("strip_light_bottom", "", bottom)]:
            write_png(os.path.join(args.preview, name + ".png"), pixels, palette, args.scale)
        images = {name: picture for name, _, picture in pictures}
        images.update(strip_light_top=top, strip_light_bottom=bottom)
        write_png(os.path.join(args.preview, "scene.png"), scene_preview(images), palette, 2)
        sheet = text_cells("".join(sorted(FONT)))
        letters = blank(len(sheet[0]) + 8, FONT_ROWS + 8)
        stamp(letters, sheet, 4, 4)
        write_png(os.path.join(args.preview, "font.png"),
                  [[255 if v else 0 for v in row] for row in letters], palette, 4)
        swatch = [[(y // 2) * 16 + x // 2 for x in range(32)] for y in range(32)]
        write_png(os.path.join(args.preview, "palette.png"), swatch, palette, 8)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
