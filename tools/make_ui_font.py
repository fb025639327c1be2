#!/usr/bin/python3
"""Derives "Porvik UI Gothic" from a Japanese TrueType font: the dialog font that stands in for
MS UI Gothic under Wine.

MS UI Gothic has kana, kanji and digits that are narrow next to its Latin letters, and the
dialog's fixed boxes are sized for that. A dialog unit comes from the average width of a-z and
A-Z, so those letters keep their shapes and widths while every other glyph is narrowed
horizontally; the boxes stay as wide as before and the labels fit in them.

Needs FontForge's Python module (Debian: python3-fontforge), hence Debian's own python3.
"""

import argparse
import datetime
import os
import string
import sys

import fontforge
import psMat

FAMILY = "Porvik UI Gothic"
POSTSCRIPT_NAME = "PorvikUIGothic"
NARROWING = 0.85
UNCHANGED = frozenset(ord(c) for c in string.ascii_letters)


def is_narrowed(glyph):
    if glyph.unicode in UNCHANGED:
        return False
    # Unencoded glyphs are variants (vertical forms, ligatures) of encoded ones, so they follow
    # the rest; only the Latin letters, whatever their encoding slot, stay as they are.
    return not any(alt[0] in UNCHANGED for alt in (glyph.altuni or ()))


def narrow(font):
    squeeze = psMat.scale(NARROWING, 1.0)
    for glyph in font.glyphs():
        if not is_narrowed(glyph):
            continue
        width = glyph.width
        # Accented letters built on an unchanged letter get their own outlines to narrow.
        for name, _ in glyph.references:
            if font[name].unicode in UNCHANGED:
                glyph.unlinkRef(name)
        # Other referenced glyphs are narrowed on their own visit, so only the offsets move.
        glyph.transform(squeeze, ("partialRefs",))
        # The hints stay: they address the same points, and without them the small kanji blur.
        glyph.width = round(width * NARROWING)


def rename(font):
    # The source's own names, in every language, would make Wine list the family twice.
    font.fontname = POSTSCRIPT_NAME
    font.familyname = FAMILY
    font.fullname = FAMILY
    english = "English (US)"
    font.sfnt_names = (
        (english, "Copyright", font.copyright),
        (english, "Family", FAMILY),
        (english, "SubFamily", "Regular"),
        (english, "Fullname", FAMILY),
        (english, "UniqueID", f"{FAMILY} {font.version}"),
        (english, "Version", font.version),
        (english, "PostScriptName", POSTSCRIPT_NAME),
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source", help="TrueType font to derive from")
    parser.add_argument("output", help="the .ttf to write")
    args = parser.parse_args()
    if not args.output.endswith(".ttf"):
        parser.error("the output's name must end in .ttf: FontForge picks the format from it")

    font = fontforge.open(args.source)
    # FontForge dates the font's last change by SOURCE_DATE_EPOCH as it was when FontForge
    # loaded, or else by the clock. Dated by its source's creation, the same source gives the
    # same bytes: the script runs again with that date when it was not the one set.
    created = datetime.datetime.strptime(font.creationtime, "%Y/%m/%d %H:%M:%S")
    epoch = str(int(created.replace(tzinfo=datetime.timezone.utc).timestamp()))
    if os.environ.get("SOURCE_DATE_EPOCH") != epoch:
        os.execve(sys.executable, [sys.executable] + sys.argv,
                  {**os.environ, "SOURCE_DATE_EPOCH": epoch})
    narrow(font)
    rename(font)
    font.generate(args.output, flags=("opentype",))
    return 0


if __name__ == "__main__":
    sys.exit(main())
