#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a staging folder (DESTDIR) and checks what lands
# there: the program, the help file, the desktop entry and the 128 × 128 icon,
# and that the program looks for its help file in the folder it is installed to.
# Usage: InstallCheck.sh BUILD_DIR SOURCE_DIR FULL_BINDIR FULL_DATADIR
set -euo pipefail
build=$1 source=$2 bindir=$3 datadir=$4

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }

program=$stage$bindir/ostrel
help=$stage$datadir/ostrel/Ostrel.hlp
entry=$stage$datadir/applications/ostrel.desktop
icon=$stage$datadir/icons/hicolor/128x128/apps/ostrel.png

[ -x "$program" ] || fail "no program at $program"
cmp -s "$help" "$source/resources/Ostrel.hlp" || fail "help file missing or different: $help"
# The folder is compiled in as a UTF-16 string literal.
utf16=$(printf '%s' "$datadir/ostrel" | od -An -tx1 -v | tr -d ' \n' | sed 's/../\\x&\\x00/g')
LC_ALL=C grep -qaP "$utf16" "$program" || fail "the program does not look in $datadir/ostrel"

[ -f "$entry" ] || fail "no desktop entry at $entry"
for line in '[Desktop Entry]' 'Type=Application' 'Name=Ostrel' 'Exec=ostrel' 'Icon=ostrel' 'Terminal=false' \
            'Categories=AudioVideo;Audio;Science;Education;'; do
  grep -qxF "$line" "$entry" || fail "desktop entry lacks: $line"
done
grep -q '^Comment=.' "$entry" || fail "desktop entry lacks a comment"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
fi

# PNG signature, then the IHDR chunk's width and height, 128 each.
[ "$(od -An -tx1 -N8 "$icon" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "icon is not a PNG: $icon"
[ "$(od -An -tx1 -j16 -N8 "$icon" | tr -d ' \n')" = 0000008000000080 ] || fail "icon is not 128 x 128"
echo "installed: $program, $help, $entry, $icon"
