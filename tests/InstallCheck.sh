#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks an installed tree: the program, the help file, the desktop and
# AppStream entries (validated, and naming the installed program and icon),
# the icon at every size, the manual page and the copyright notice; and that
# the installed program finds its help file where the install put it, under
# whatever root the tree stands in.
# The tree is either made here by installing a build into a staging folder
# (DESTDIR), or one already laid out, such as an unpacked Debian package.
# Usage: InstallCheck.sh SOURCE_DIR FULL_BINDIR FULL_DATADIR FULL_MANDIR --build BUILD_DIR
#        InstallCheck.sh SOURCE_DIR FULL_BINDIR FULL_DATADIR FULL_MANDIR --root ROOT
set -euo pipefail
source=$1 bindir=$2 datadir=$3 mandir=$4 how=$5 where=$6

fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
case $how in
  --build) root=$scratch/stage; DESTDIR=$root cmake --install "$where" >/dev/null ;;
  --root) root=$where ;;
  *) fail "usage: $0 SOURCE_DIR FULL_BINDIR FULL_DATADIR FULL_MANDIR --build BUILD_DIR|--root ROOT" ;;
esac

id=io.github.ostrel.Ostrel
program=$root$bindir/ostrel
help=$root$datadir/ostrel/Ostrel.hlp
entry=$root$datadir/applications/$id.desktop
metainfo=$root$datadir/metainfo/$id.metainfo.xml
man=$root$mandir/man1/ostrel.1.gz
icons=$root$datadir/icons/hicolor

[ -x "$program" ] || fail "no program at $program"
cmp -s "$help" "$source/resources/Ostrel.hlp" || fail "help file missing or different: $help"
[ -f "$root$datadir/doc/ostrel/copyright" ] || fail "no copyright notice in $root$datadir/doc/ostrel"

# The manual page, gzip-compressed, holds the page of the source tree.
gzip -t "$man" 2>/dev/null || fail "no gzip-compressed manual page at $man"
gzip -dc "$man" | cmp -s - "$source/resources/ostrel.1" || fail "$man is not resources/ostrel.1"

# The desktop entry and the AppStream entry: valid, and pointing at what is
# installed beside them.
[ -f "$entry" ] || fail "no desktop entry at $entry"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(value Exec)" = ostrel ] || fail "desktop entry: Exec is '$(value Exec)', not the installed program ostrel"
icon=$(value Icon)
[ -n "$icon" ] || fail "desktop entry names no icon"
[ -f "$metainfo" ] || fail "no AppStream entry at $metainfo"
appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli rejects $metainfo"
appstreamcli validate-tree --no-net --strict "$root${datadir%/share}" || fail "appstreamcli rejects the installed tree"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "$metainfo does not launch $id.desktop"
grep -qF "<binary>ostrel</binary>" "$metainfo" || fail "$metainfo does not provide the binary ostrel"

# The icon the entry names: a PNG of each size (the IHDR chunk's width and
# height, after the signature), and the scalable SVG.
for size in 16 32 48 64 128 256; do
  png=$icons/${size}x${size}/apps/$icon.png
  [ -f "$png" ] || fail "no ${size} px icon at $png"
  [ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "not a PNG: $png"
  [ "$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3 * 256 + $4, $7 * 256 + $8}')" = "$size $size" ] ||
    fail "$png is not $size x $size"
done
grep -q '<svg' "$icons/scalable/apps/$icon.svg" 2>/dev/null || fail "no scalable icon at $icons/scalable/apps/$icon.svg"

# The program finds its help file in this tree (not the copy in the source or
# build tree, nor one installed on this machine), and a copy of it standing
# alone does not: the check tells the two apart.
alone=$scratch/alone/bin
mkdir -p "$alone"
cp "$program" "$alone/"
with_display() { "$source/scripts/with-test-env.sh" --display -- "$@"; }
with_display "$source/tests/HelpWindowCheck.sh" "$program" found
with_display "$source/tests/HelpWindowCheck.sh" "$alone/ostrel" missing
echo "installed tree checked: $root"
