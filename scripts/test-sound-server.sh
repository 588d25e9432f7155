#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A private PulseAudio server that plays a WAV file in a loop into its default source,
# for as long as this script runs: for tests that stop the sound server under a running
# scope and start it again.
#
#   scripts/test-sound-server.sh DIR WAV
#
# DIR is the server's private world (made 0700 if missing, kept afterwards).  The server
# listens on DIR/run/pulse/native: a client with PULSE_SERVER=unix:DIR/run/pulse/native
# reaches every server started on the same DIR, one after the other.
#
# Prints "server PID" as soon as the server answers and "playing" once the signal reaches
# its sink.  SIGTERM stops the server first, as in a crash, then its feeders, each by pid;
# the exit status is then 143.  125: the server or the signal did not start.

set -u

(($# == 2)) || { echo "usage: ${0##*/} DIR WAV" >&2; exit 2; }

# shellcheck source=lib/test-env.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib/test-env.sh" || exit 125

testenv_init "$1" || exit 125
trap 'testenv_stop_pulse; exit 143' TERM

# shellcheck disable=SC2119 # the default server configuration
testenv_start_pulse || exit 125
echo "server $TESTENV_PULSE_PID"
testenv_play_loop "$2" || exit 125
echo playing

# Until a signal (the traps stop everything) or until every child has ended.
wait
