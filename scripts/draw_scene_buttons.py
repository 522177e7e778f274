#!/usr/bin/python3
"""Draws the PNG pictures of the scene list's buttons and the Scenes panel's
Mask Display switch into src/Tessel/ui/drawing/png (run again after a change
here; the pictures are kept in the tree). Each button has four pictures:
normal, pressed, hover and disabled.

    545-548  Add Scene (a plus)
    549-552  Scroll Down (a chevron pointing down)
    553-556  Scroll Up (a chevron pointing up)
    557      Mask Display on (two stacked frames, the back one filled)
    558      Mask Display off (the same frames, outlined)

Drawn four times larger and scaled down, so edges are smooth."""
import os
import sys

from PIL import Image, ImageDraw

SCALE = 4
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "Tessel", "ui", "drawing", "png")

GLYPH = (72, 76, 84, 255)
GLYPH_DISABLED = (72, 76, 84, 90)
HOVER_BACK = (255, 255, 255, 150)
HOVER_EDGE = (120, 130, 145, 200)
PRESSED_BACK = (150, 165, 185, 170)
PRESSED_EDGE = (90, 100, 118, 220)
ACCENT = (70, 120, 200, 255)


def canvas(size):
    return Image.new("RGBA", (size * SCALE, size * SCALE), (0, 0, 0, 0))


def finish(image, size):
    return image.resize((size, size), Image.LANCZOS)


def plate(draw, size, back, edge):
    s = SCALE
    draw.rounded_rectangle([1 * s, 1 * s, (size - 1) * s - 1, (size - 1) * s - 1], radius=4 * s, fill=back,
                           outline=edge, width=s)


def plus(draw, size, colour, shift):
    s = SCALE
    c = size * s // 2 + shift * s
    arm, half = 7 * s, int(1.5 * s)
    draw.rectangle([c - arm, c - half, c + arm, c + half], fill=colour)
    draw.rectangle([c - half, c - arm, c + half, c + arm], fill=colour)


def chevron(draw, size, colour, shift, down):
    s = SCALE
    c = size * s // 2 + shift * s
    w, h = 7 * s, 4 * s
    tip = c + h if down else c - h
    base = c - h if down else c + h
    draw.line([(c - w, base), (c, tip), (c + w, base)], fill=colour, width=3 * s, joint="curve")


def button(glyph, size=26):
    """Normal, pressed, hover and disabled pictures of a glyph button."""
    states = []
    for back, edge, colour, shift in ((None, None, GLYPH, 0), (PRESSED_BACK, PRESSED_EDGE, GLYPH, 1),
                                      (HOVER_BACK, HOVER_EDGE, GLYPH, 0), (None, None, GLYPH_DISABLED, 0)):
        image = canvas(size)
        draw = ImageDraw.Draw(image)
        if back:
            plate(draw, size, back, edge)
        glyph(draw, size, colour, shift)
        states.append(finish(image, size))
    return states


def mask_switch(on, size=18):
    s = SCALE
    image = canvas(size)
    draw = ImageDraw.Draw(image)
    if on:
        plate(draw, size, PRESSED_BACK, PRESSED_EDGE)
    back = [4 * s, 3 * s, 13 * s, 11 * s]
    front = [7 * s, 7 * s, 15 * s, 15 * s]
    draw.rectangle(back, fill=ACCENT if on else None, outline=GLYPH, width=s + s // 2)
    draw.rectangle(front, fill=(255, 255, 255, 230), outline=GLYPH, width=s + s // 2)
    return finish(image, size)


def main():
    os.makedirs(OUT, exist_ok=True)
    pictures = {}
    for first, glyph in ((545, plus), (549, lambda d, z, c, k: chevron(d, z, c, k, True)),
                         (553, lambda d, z, c, k: chevron(d, z, c, k, False))):
        for offset, image in enumerate(button(glyph)):
            pictures[first + offset] = image
    pictures[557] = mask_switch(True)
    pictures[558] = mask_switch(False)
    for number, image in sorted(pictures.items()):
        image.save(os.path.join(OUT, f"{number}.png"), optimize=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
