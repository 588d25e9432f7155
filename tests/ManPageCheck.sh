#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the manual page: its OPTIONS section lists exactly the options that
# "ostrel --help" prints, with the same value names, and groff, mandoc and
# man-db read it without a warning.
# Usage: ManPageCheck.sh PROGRAM MANPAGE
set -euo pipefail
program=$1 page=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

# One line per option as "-h --help" or "--input name", sorted.
# From the program: the lines under "Options:" that start with a dash, up to
# the description, e.g. "  --input <name>  Records from ...".
help_text=$("$program" --help)
from_help=$(printf '%s\n' "$help_text" | sed -n '/^Options:/,$p' \
  | sed -n 's/^  \(-[^ ].*\)$/\1/p' | sed 's/   *.*$//; s/,//g; s/[<>]//g' | sort)
# From the page: the tag line after each .TP of the OPTIONS section, e.g.
# '.BR \-h ", " \-\-help' or '.BI \-\-input " name"'.
from_page=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | sed -n '/^\.TP/{n;p}' \
  | sed 's/^\.[A-Z]* //; s/\\-/-/g; s/"//g; s/,//g; s/  */ /g; s/ $//' | sort)

[ -n "$from_help" ] || fail "no options found in the output of $program --help"
[ -n "$from_page" ] || fail "no options found in the OPTIONS section of $page"
if [ "$from_help" != "$from_page" ]; then
  diff -u --label "ostrel --help" --label "$page OPTIONS" <(printf '%s\n' "$from_help") <(printf '%s\n' "$from_page") || true
  fail "the manual page's options differ from those of --help"
fi
echo "options in both: $(printf '%s' "$from_help" | tr '\n' ';')"

# Warnings go to stderr; any at all fails the check.
check_quiet() { # NAME COMMAND...
  local name=$1 out
  shift
  out=$("$@" 2>&1 >/dev/null) || fail "$name failed: $out"
  [ -z "$out" ] || fail "$name warns: $out"
}
check_quiet "groff" groff -man -Tutf8 -ww -z "$page"
check_quiet "mandoc" mandoc -T lint -W style "$page"
check_quiet "man" env LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page"
# man-db's indexer must find the NAME line ("ostrel - ...").
lexgrog "$page" | grep -q ': "ostrel - ' || fail "lexgrog finds no NAME line in $page"
echo "rendered without warnings: $page"
