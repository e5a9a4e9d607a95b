#!/usr/bin/env bash
# Fills the repository's fonts/ (ignored by git) with Debian's DejaVu fonts, the built-in font
# directory that text insertion searches when the caller names none.
#   tools/setup_fonts.sh        (DEJAVU_DIR overrides where the fonts are taken from)
set -euo pipefail
cd "$(dirname "$0")/.."
SOURCE=${DEJAVU_DIR:-/usr/share/fonts/truetype/dejavu}
FAMILIES=(DejaVuSans DejaVuSerif DejaVuSansMono)
STYLES_SANS=("" -Bold -Oblique -BoldOblique)
STYLES_SERIF=("" -Bold -Italic -BoldItalic)
mkdir -p fonts
copied=0
for family in "${FAMILIES[@]}"; do
  if [ "$family" = DejaVuSerif ]; then styles=("${STYLES_SERIF[@]}"); else styles=("${STYLES_SANS[@]}"); fi
  for style in "${styles[@]}"; do
    file="$SOURCE/$family$style.ttf"
    if [ -f "$file" ]; then
      cp -u "$file" fonts/
      copied=$((copied + 1))
    fi
  done
done
if [ "$copied" -eq 0 ]; then
  echo "setup_fonts: no DejaVu fonts in $SOURCE (fonts-dejavu-core, fonts-dejavu-extra)" >&2
  exit 1
fi
