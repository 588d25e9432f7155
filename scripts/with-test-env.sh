#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Run a command with a private X display and/or a private PulseAudio server that plays
# a known signal (left 1 kHz sine +-9830, right 500 Hz square +-6554, 44.1 kHz s16 stereo,
# 10 s looped gaplessly; default source "testsink.monitor").
#
#   scripts/with-test-env.sh [--display] [--audio [--remote]] -- COMMAND ARGS...
#
# With --remote a second PulseAudio server runs beside the first, and the command talks
# to it (PULSE_SERVER): its default source "remote" is a tunnel over TCP on 127.0.0.1
# to the first server's testsink.monitor, as a sound input from another machine would be.
#
# Everything lives in a fresh private temp dir (HOME, XDG_RUNTIME_DIR, TMPDIR are set
# into it); every service started is stopped by pid and the dir removed on exit, also on
# failure or signal.  The command's exit status is returned; 2 means bad usage, 125 that
# a service failed to start.  The command sees DISPLAY, PULSE_SERVER, TESTENV_DIR,
# TESTENV_WAV, and the pids TESTENV_XVFB_PID / TESTENV_PULSE_PID of the services (with
# --remote also TESTENV_VIEWER_PULSE_PID, TESTENV_VIEWER_SERVER, TESTENV_PULSE_TCP_PORT).

set -u

usage() {
    echo "usage: ${0##*/} [--display] [--audio [--remote]] -- COMMAND ARGS..." >&2
    exit 2
}

want_display=0 want_audio=0 want_remote=0
while (($#)); do
    case $1 in
    --display) want_display=1 ;;
    --audio) want_audio=1 ;;
    --remote) want_remote=1 ;;
    --) shift; break ;;
    *) usage ;;
    esac
    shift
done
(($#)) || usage
((want_remote && !want_audio)) && usage

# shellcheck source=lib/test-env.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib/test-env.sh" || exit 125

tmp=$(mktemp -d "${TMPDIR:-/tmp}/ostrel-test.XXXXXXXX") || exit 125
# shellcheck disable=SC2034 # read by testenv_cleanup
TESTENV_REMOVE_DIR=1
testenv_init "$tmp" || { rm -rf -- "$tmp"; exit 125; }
export TESTENV_DIR

if ((want_display)); then
    testenv_start_xvfb || exit 125
fi
if ((want_audio)); then
    export TESTENV_WAV=$TESTENV_DIR/test.wav
    testenv_make_wav "$TESTENV_WAV" 10 || exit 125
    testenv_start_pulse || exit 125
    testenv_play_loop "$TESTENV_WAV" || exit 125
fi
if ((want_remote)); then
    testenv_start_viewer_pulse || exit 125
    export PULSE_SERVER=$TESTENV_VIEWER_SERVER
fi

# The command runs as a tracked child so that a signal to this script stops it too
# (the wait below returns at once on a trapped signal).  A background command would
# otherwise read /dev/null and ignore SIGINT/SIGQUIT: give it our stdin and default
# signal handling.
(trap - INT QUIT; exec "$@") <&0 &
cmd_pid=$!
TESTENV_PIDS+=("$cmd_pid")
wait "$cmd_pid"
rc=$?
_testenv_forget "$cmd_pid"
exit "$rc"
