#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program under valgrind's memcheck: a use of memory that was
# never written fails it (status 99). Memcheck finds such uses alike whether
# or not it tracks where the memory came from, and tracking took a fifth to a
# half more CPU time in the tests measured; so the run does not, and a run
# that found errors is repeated with tracking, for a report that says where.
# Usage: memcheck.sh VALGRIND SUPPRESSIONS PROGRAM [ARGS...]
set -u
valgrind=$1 suppressions=$2
shift 2
# Optimised builds free what operator new allocated (an inlined sized delete),
# which is no fault: mismatched frees are not reported.
options=(--tool=memcheck --error-exitcode=99 --leak-check=no --show-mismatched-frees=no
         "--suppressions=$suppressions" -q)
"$valgrind" "${options[@]}" "$@"
status=$?
if [ "$status" -eq 99 ]; then
  echo "memcheck: errors found; the run again, with where the memory never written came from:" >&2
  "$valgrind" "${options[@]}" --track-origins=yes "$@"
fi
exit "$status"
