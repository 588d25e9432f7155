#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The PNG pictures kept in resources/ are those scripts/make-icons.sh renders
# from the SVG sources now: the same files, the same sizes, the same pixels
# (within a small tolerance for the renderer). Fails when an SVG was changed
# and the pictures were not rendered again, or a picture was edited by hand.
# Usage: IconsCheck.sh SOURCE_DIR
set -euo pipefail
source=$1

fail() { echo "FAIL: $*" >&2; exit 1; }
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
"$source/scripts/make-icons.sh" "$fresh"

rendered=$(cd "$fresh" && find . -name '*.png' | sort)
# resources/help/ holds the help's screenshots of the program, not icons.
kept=$(cd "$source/resources" && find . -name '*.png' -not -path './help/*' | sort)
if [ "$rendered" != "$kept" ]; then
  diff -u --label "rendered by make-icons.sh" --label "kept in resources/" <(echo "$rendered") <(echo "$kept") || true
  fail "the pictures in resources/ are not those make-icons.sh renders"
fi
for png in $rendered; do
  size() { identify -format '%w x %h, %[channels]' "$1"; }
  [ "$(size "$fresh/$png")" = "$(size "$source/resources/$png")" ] ||
    fail "$png: $(size "$source/resources/$png") kept, $(size "$fresh/$png") rendered"
  # Pixels differing by more than 3 % in any channel, alpha included.
  differ=$(compare -metric AE -fuzz 3% "$fresh/$png" "$source/resources/$png" null: 2>&1 || true)
  [ "$differ" = 0 ] || fail "$png: $differ pixels differ from a fresh rendering: run scripts/make-icons.sh"
done
echo "pictures up to date: $(echo "$rendered" | tr '\n' ' ')"
