#!/usr/bin/env bash
# Regenerates src/data/glyph_templates.cpp and the note of its fonts. The five typefaces come
# from the Debian packages fonts-liberation2 and fonts-dejavu-core; their versions are written
# beside the data, since other versions may draw some glyphs differently.
#   tools/gen_glyph_templates.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
cmake --build "$BUILD_DIR" --target gen_glyph_templates >/dev/null

font() {  # package, file name
  local path
  path=$(dpkg -L "$1" | grep "/$2\$" | head -n 1)
  [ -n "$path" ] || { echo "$1 holds no $2" >&2; exit 1; }
  echo "$path"
}
FONTS=(
  "$(font fonts-liberation2 LiberationSans-Regular.ttf)"
  "$(font fonts-liberation2 LiberationSerif-Regular.ttf)"
  "$(font fonts-liberation2 LiberationSans-Bold.ttf)"
  "$(font fonts-dejavu-core DejaVuSerif.ttf)"
  "$(font fonts-dejavu-core DejaVuSans-Bold.ttf)"
)
"$BUILD_DIR/gen_glyph_templates" "${FONTS[@]}" > src/data/glyph_templates.cpp.new
mv src/data/glyph_templates.cpp.new src/data/glyph_templates.cpp
{
  echo "Glyph-shape templates (glyph_templates.cpp), made by tools/gen_glyph_templates.sh"
  echo "with FreeType $(dpkg-query -W -f='${Version}' libfreetype-dev) from, set by set:"
  for i in "${!FONTS[@]}"; do echo "  set $i: $(basename "${FONTS[$i]}")"; done
  echo "Packages:"
  dpkg-query -W -f='  ${Package} ${Version}\n' fonts-liberation2 fonts-dejavu-core
} > src/data/glyph_templates_fonts.txt
