#!/usr/bin/env bash
# Makes the page's one-glyph font for the Undo button's "⎌" (U+238C), which no font of a
# fresh Debian desktop holds. It is cut from Noto Sans Symbols (SIL Open Font License 1.1,
# Debian package fonts-noto-core) and renamed, as the licence asks of a modified font.
# Run by hand when the glyph or its source changes; the result is committed.
# Needs: fonts-noto-core python3-fonttools python3-brotli
set -euo pipefail

source_font=/usr/share/fonts/truetype/noto/NotoSansSymbols-Regular.ttf
out_dir="$(dirname "$0")/../frontend/src/styles/fonts"
family="Tindrel Undo Glyph"

/usr/bin/python3 - "$source_font" "$out_dir/undo-glyph.woff2" "$family" <<'PY'
import sys
from fontTools import subset
from fontTools.ttLib import TTFont

source, target, family = sys.argv[1:4]
options = subset.Options()
options.flavor = "woff2"
options.layout_features = []
options.hinting = False
options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]  # keeps the copyright and the licence
options.notdef_outline = True
font = TTFont(source)
subsetter = subset.Subsetter(options)
subsetter.populate(unicodes=[0x238C])
subsetter.subset(font)

# A modified font must not go by the original's name.
postscript = family.replace(" ", "")
for record in font["name"].names:
    if record.nameID in (1, 4, 16):
        record.string = family
    elif record.nameID == 3:
        record.string = f"{postscript}-Regular"
    elif record.nameID == 6:
        record.string = f"{postscript}-Regular"
subset.save_font(font, target, options)
PY
# The licence travels with the font: its copyright line, then the licence text.
{
  echo "undo-glyph.woff2: cut from Noto Sans Symbols, renamed \"$family\"."
  echo "Copyright 2016 Google LLC. Licensed under the SIL Open Font License, Version 1.1:"
  echo
  awk '/^License: OFL-1.1$/ { n++; next } n == 3 && /^[^ ]/ { exit } n == 3' /usr/share/doc/fonts-noto-core/copyright |
    sed -e 's/^ //' -e 's/^\.$//'
} >"$out_dir/undo-glyph-OFL.txt"
echo "wrote $out_dir/undo-glyph.woff2 ($(stat -c %s "$out_dir/undo-glyph.woff2") bytes)"
