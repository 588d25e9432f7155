#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the PNG pictures in resources/ from their SVG sources and writes
# them into the tree, where they are committed (or, given a folder, into that
# folder in the same layout, to compare):
#   resources/icons/hicolor/NxN/apps/io.github.ostrel.Ostrel.png  the program icon
#     (16 px from io.github.ostrel.Ostrel-16.svg, the rest from io.github.ostrel.Ostrel.svg)
#   resources/ostrel.png  the About window's and window icon's 128 px picture,
#     flattened onto the window colour (#efefef): it has no alpha channel
#   resources/help.png, resources/help@2x.png  the Help button's glyph, 16 and 32 px
# Needs rsvg-convert (librsvg2-bin) and ImageMagick. Run it after changing an SVG.
# Usage: scripts/make-icons.sh [OUT_DIR]
set -euo pipefail
res=$(cd "$(dirname "$0")/../resources" && pwd)
out=${1:-$res}
id=io.github.ostrel.Ostrel

render() { # SVG SIZE OUT [rsvg-convert options...]
  local svg=$1 size=$2 out=$3
  shift 3
  mkdir -p "$(dirname "$out")"
  rsvg-convert -w "$size" -h "$size" "$@" -o "$out" "$svg"
}

for size in 16 32 48 64 128 256; do
  svg=$res/icons/$id.svg
  [ "$size" = 16 ] && svg=$res/icons/$id-16.svg
  render "$svg" "$size" "$out/icons/hicolor/${size}x${size}/apps/$id.png"
done
# A background colour alone still leaves an alpha channel: drop it.
render "$res/icons/$id.svg" 128 "$out/ostrel.png" --background-color='#efefef'
convert "$out/ostrel.png" -alpha off -strip -define png:color-type=2 "$out/ostrel.png"
render "$res/help.svg" 16 "$out/help.png"
render "$res/help.svg" 32 "$out/help@2x.png"
