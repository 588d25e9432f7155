# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Private X display and private PulseAudio server for tests.
#
# Source this file, then:
#   testenv_init DIR            make DIR (0700) the private world, install the EXIT trap
#   testenv_start_xvfb          start Xvfb, export DISPLAY once it is ours and answers
#   testenv_make_wav FILE [S]   write the known test signal (default 10 s)
#   testenv_start_pulse [CONF]  start a private pulseaudio with a null sink "testsink"
#                               (or with the server configuration file CONF instead)
#   testenv_play_loop WAV       play WAV forever into testsink, gaplessly, in real time
#   testenv_stop_pulse          stop the pulse server and its feeders (for server-loss tests)
#   testenv_start_viewer_pulse  let the pulse server take connections on 127.0.0.1 (a free TCP
#                               port), then start a second server, with its own runtime dir,
#                               whose default source "remote" tunnels the first's
#                               testsink.monitor; exports TESTENV_VIEWER_SERVER (its address),
#                               TESTENV_VIEWER_PULSE_PID and TESTENV_PULSE_TCP_PORT
#   testenv_cleanup             what the EXIT trap runs: stop everything started, newest first
#
# Every process started here is a child of the sourcing shell, remembered by pid in
# TESTENV_PIDS and stopped by pid; nothing is looked up by name.  Works as root with no
# systemd, no D-Bus and no existing X or sound server.
#
# testenv_init takes over the EXIT, HUP, INT and TERM traps (a signal exits, the exit
# cleans up).  Set TESTENV_REMOVE_DIR=1 to have testenv_cleanup delete DIR after stopping everything.
# Exported for the test programs: DISPLAY, TESTENV_XVFB_PID, TESTENV_PULSE_PID.

TESTENV_DIR=
TESTENV_PIDS=()
TESTENV_XVFB_PID=
TESTENV_PULSE_PID=
TESTENV_VIEWER_PULSE_PID=
TESTENV_FEED_PIDS=()
TESTENV_REMOVE_DIR=${TESTENV_REMOVE_DIR:-0}

_testenv_err() { printf 'test-env: %s\n' "$*" >&2; }

# True while PID exists and is not a zombie.
_testenv_alive() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [[ ${stat:0:1} != Z ]]
}

# Print the last lines of a log file on stderr.
_testenv_log_tail() {
    [[ -s $1 ]] || return 0
    _testenv_err "last lines of $1:"
    tail -n "${2:-20}" -- "$1" | sed 's/^/    /' >&2
}

# Remove the given pids from TESTENV_PIDS.
_testenv_forget() {
    local p q keep=()
    for p in "${TESTENV_PIDS[@]}"; do
        for q in "$@"; do [[ $p == "$q" ]] && continue 2; done
        keep+=("$p")
    done
    TESTENV_PIDS=("${keep[@]}")
}

# Stop the given pids (TERM, in the order given), then reap each.  A process still
# alive 5 s after TERM gets KILL, so cleanup cannot hang on a stuck child.
_testenv_stop_pids() {
    local p i
    for p in "$@"; do kill -TERM "$p" 2>/dev/null || :; done
    for p in "$@"; do
        for ((i = 0; i < 50; i++)); do
            _testenv_alive "$p" || break
            sleep 0.1
        done
        if _testenv_alive "$p"; then kill -KILL "$p" 2>/dev/null || :; fi
        wait "$p" 2>/dev/null || :
    done
    _testenv_forget "$@"
}

testenv_cleanup() {
    local i rev=()
    for ((i = ${#TESTENV_PIDS[@]} - 1; i >= 0; i--)); do rev+=("${TESTENV_PIDS[i]}"); done
    if ((${#rev[@]})); then _testenv_stop_pids "${rev[@]}"; fi
    TESTENV_PIDS=() TESTENV_FEED_PIDS=() TESTENV_PULSE_PID='' TESTENV_VIEWER_PULSE_PID='' TESTENV_XVFB_PID=''
    if [[ $TESTENV_REMOVE_DIR == 1 && -n $TESTENV_DIR && -d $TESTENV_DIR ]]; then
        rm -rf -- "$TESTENV_DIR"
    fi
    return 0
}

testenv_init() {
    local dir=${1:?usage: testenv_init DIR}
    if ! { mkdir -p -- "$dir" && chmod 0700 -- "$dir"; }; then
        _testenv_err "cannot create $dir"
        return 1
    fi
    TESTENV_DIR=$(cd -- "$dir" && pwd -P) || return 1
    local sub=("$TESTENV_DIR/run" "$TESTENV_DIR/home" "$TESTENV_DIR/tmp")
    mkdir -p -- "${sub[@]}" && chmod 0700 -- "${sub[@]}" || return 1

    export XDG_RUNTIME_DIR=$TESTENV_DIR/run
    export HOME=$TESTENV_DIR/home
    export PULSE_SERVER=unix:$TESTENV_DIR/run/pulse/native
    export TMPDIR=$TESTENV_DIR/tmp
    # Nothing may reach the caller's display, session bus or config directories.
    unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS \
        XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME \
        PULSE_SINK PULSE_SOURCE PULSE_COOKIE PULSE_CLIENTCONFIG

    trap testenv_cleanup EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

testenv_start_xvfb() {
    [[ -n $TESTENV_DIR ]] || { _testenv_err "testenv_init first"; return 1; }
    local fdfile=$TESTENV_DIR/xvfb.displayfd log=$TESTENV_DIR/xvfb.log line i
    : >"$fdfile"
    # Xvfb writes its display number to fd 5, which is redirected for the Xvfb child
    # only (the shell's own fd 5, if any, is untouched).  stdout/stderr go to a log so
    # Xvfb never holds the caller's pipes open.  -noreset: by default the server resets
    # when its last client leaves, and a program connecting during that reset is refused
    # ("could not connect to display"); the readiness probe below is such a last client.
    Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp -noreset 5>"$fdfile" >"$log" 2>&1 </dev/null &
    TESTENV_XVFB_PID=$!
    TESTENV_PIDS+=("$TESTENV_XVFB_PID")
    for ((i = 0; i < 100; i++)); do
        # The number is complete once its newline is written (read fails before).
        line=
        read -r line <"$fdfile" && break
        line=
        _testenv_alive "$TESTENV_XVFB_PID" || break
        sleep 0.1
    done
    if [[ ! $line =~ ^[0-9]+$ ]]; then
        _testenv_err "Xvfb did not report a display number"
        _testenv_log_tail "$log"
        _testenv_stop_pids "$TESTENV_XVFB_PID"
        TESTENV_XVFB_PID=
        return 1
    fi
    # The display is handed out only when it is ours and a client can connect: another
    # X server starting at the same time may take the number too (with -displayfd no
    # lock file is written), or ours may not answer yet.
    local why='' until=$((SECONDS + 5))
    while :; do
        if ! _testenv_owns_x_socket "$TESTENV_XVFB_PID" "$line"; then
            why="our Xvfb (pid $TESTENV_XVFB_PID) does not hold the socket of display :$line"
        elif why=$(DISPLAY=:$line timeout 2 xdpyinfo 2>&1 >/dev/null); then
            export DISPLAY=:$line TESTENV_XVFB_PID
            return 0
        else
            why="xdpyinfo cannot connect to :$line: ${why:-timed out}"
        fi
        _testenv_alive "$TESTENV_XVFB_PID" || { why="Xvfb exited; $why"; break; }
        ((SECONDS < until)) || break
        sleep 0.1
    done
    _testenv_err "the display is not usable: $why"
    _testenv_log_tail "$log"
    _testenv_stop_pids "$TESTENV_XVFB_PID"
    TESTENV_XVFB_PID=
    return 1
}

# True if process PID holds a socket named after X display number N (the listening
# socket, in the file system or the abstract namespace).
_testenv_owns_x_socket() {
    local name=/tmp/.X11-unix/X$2 inodes held
    inodes=$(awk -v n="$name" '$8 == n || $8 == "@" n { print "socket:[" $7 "]" }' /proc/net/unix)
    [[ -n $inodes ]] || return 1
    held=$(find /proc/"$1"/fd -type l -printf '%l\n' 2>/dev/null) || return 1
    grep -qxFf <(printf '%s\n' "$inodes") <<<"$held"
}

testenv_make_wav() {
    local file=${1:?usage: testenv_make_wav FILE [seconds]} secs=${2:-10}
    # -r/-c before -n and -D: synthesised at 44.1 kHz without dither, so the samples are
    # exact: left 1 kHz sine +-9830, right 500 Hz square +-6554.
    sox -D -r 44100 -c 2 -n -b 16 -e signed-integer "$file" \
        synth "$secs" sine 1000 square 500 remix 1v0.3 2v0.2 ||
        { _testenv_err "sox could not write $file"; return 1; }
}

testenv_start_pulse() {
    [[ -n $TESTENV_DIR ]] || { _testenv_err "testenv_init first"; return 1; }
    local conf=${1:-$TESTENV_DIR/ci.pa} log=$TESTENV_DIR/pulse.log i
    if (($# == 0)); then
        cat >"$conf" <<'EOF'
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-sink sink_name=testsink rate=44100 channels=2 format=s16le sink_properties=device.description=TestSink
set-default-sink testsink
set-default-source testsink.monitor
EOF
    fi
    pulseaudio --daemonize=no --system=false --exit-idle-time=-1 --realtime=no \
        --high-priority=no --use-pid-file=no --enable-memfd=no -n -F "$conf" \
        --log-target=stderr >"$log" 2>&1 </dev/null &
    TESTENV_PULSE_PID=$!
    TESTENV_PIDS+=("$TESTENV_PULSE_PID")
    for ((i = 0; i < 100; i++)); do
        if timeout 2 pactl info >/dev/null 2>&1; then
            export TESTENV_PULSE_PID
            return 0
        fi
        _testenv_alive "$TESTENV_PULSE_PID" || break
        sleep 0.1
    done
    _testenv_err "pulseaudio did not come up (pactl info fails)"
    _testenv_log_tail "$log"
    _testenv_stop_pids "$TESTENV_PULSE_PID"
    TESTENV_PULSE_PID=
    return 1
}

testenv_play_loop() {
    local wav=${1:?usage: testenv_play_loop WAV} fifo=$TESTENV_DIR/feed.fifo
    local sox_pid pacat_pid i n=0
    [[ -n $TESTENV_PULSE_PID ]] || { _testenv_err "testenv_start_pulse first"; return 1; }
    [[ -r $wav ]] || { _testenv_err "cannot read $wav"; return 1; }
    rm -f -- "$fifo"
    mkfifo -m 0600 -- "$fifo" || return 1
    # sox repeats the file forever as raw s16le; pacat paces it at the sink's clock, asking
    # for 20 ms, which keeps the null sink and its monitor at that latency, as a sound card
    # runs. (ResponseCommandCheck makes a sink of its own that runs at half a second.)
    sox -q "$wav" -t raw - repeat - >"$fifo" 2>>"$TESTENV_DIR/feed.log" </dev/null &
    sox_pid=$!
    TESTENV_PIDS+=("$sox_pid")
    pacat --playback --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 \
        <"$fifo" >>"$TESTENV_DIR/feed.log" 2>&1 &
    pacat_pid=$!
    TESTENV_PIDS+=("$pacat_pid")
    TESTENV_FEED_PIDS=("$sox_pid" "$pacat_pid")

    # Wait until the stream is attached to the sink.
    for ((i = 0; i < 100; i++)); do
        [[ -n $(timeout 2 pactl list short sink-inputs 2>/dev/null) ]] && break
        if ! _testenv_alive "$pacat_pid" || ! _testenv_alive "$sox_pid"; then
            i=100
            break
        fi
        sleep 0.1
    done
    if ((i < 100)); then
        # A fresh null sink sleeps in 2 s chunks: read once so later captures get
        # buffers every 100 ms.
        n=$(timeout 5 parec -d testsink.monitor --raw --latency-msec=10 2>/dev/null |
            head -c 4410 | wc -c) || :
    fi
    if ((i >= 100)) || [[ $n != 4410 ]]; then
        _testenv_err "the test signal does not reach testsink (stream attached: $((i < 100)), warm-up bytes: ${n:-0})"
        _testenv_log_tail "$TESTENV_DIR/feed.log"
        _testenv_log_tail "$TESTENV_DIR/pulse.log"
        _testenv_stop_pids "$pacat_pid" "$sox_pid"
        TESTENV_FEED_PIDS=()
        return 1
    fi
}

testenv_stop_pulse() {
    # The server goes first, as in a crash; the feeders then lose their stream.
    local pids=()
    if [[ -n $TESTENV_PULSE_PID ]]; then pids+=("$TESTENV_PULSE_PID"); fi
    if ((${#TESTENV_FEED_PIDS[@]})); then
        pids+=("${TESTENV_FEED_PIDS[1]}" "${TESTENV_FEED_PIDS[0]}")
    fi
    if ((${#pids[@]})); then _testenv_stop_pids "${pids[@]}"; fi
    TESTENV_PULSE_PID='' TESTENV_FEED_PIDS=()
    export -n TESTENV_PULSE_PID
    return 0
}

testenv_start_viewer_pulse() {
    [[ -n $TESTENV_PULSE_PID ]] || { _testenv_err "testenv_start_pulse first"; return 1; }
    local port='' try i dir=$TESTENV_DIR/viewer log=$TESTENV_DIR/viewer/pulse.log
    # A port that is free now may be taken by the time the module binds it: try a few.
    for ((try = 0; try < 10; try++)); do
        i=$((20000 + RANDOM % 40000))
        if timeout 5 pactl load-module module-native-protocol-tcp port="$i" listen=127.0.0.1 \
            auth-ip-acl=127.0.0.1 >/dev/null 2>&1; then
            port=$i
            break
        fi
    done
    [[ -n $port ]] || { _testenv_err "the pulse server could not listen on a TCP port"; return 1; }

    mkdir -p -- "$dir/run" && chmod 0700 -- "$dir" "$dir/run" || return 1
    # The tunnel asks for the sink's own format, so nothing is resampled on the way.
    printf '%s\n' \
        "load-module module-native-protocol-unix auth-anonymous=1" \
        "load-module module-tunnel-source server=tcp:127.0.0.1:$port source=testsink.monitor source_name=remote format=s16le rate=44100 channels=2" \
        "set-default-source remote" >"$dir/viewer.pa"
    XDG_RUNTIME_DIR=$dir/run pulseaudio --daemonize=no --system=false --exit-idle-time=-1 --realtime=no \
        --high-priority=no --use-pid-file=no --enable-memfd=no -n -F "$dir/viewer.pa" \
        --log-target=stderr >"$log" 2>&1 </dev/null &
    TESTENV_VIEWER_PULSE_PID=$!
    TESTENV_PIDS+=("$TESTENV_VIEWER_PULSE_PID")
    TESTENV_VIEWER_SERVER=unix:$dir/run/pulse/native
    # Up once it answers and the tunnel's source is there (the module unloads itself
    # when it cannot reach the first server).
    for ((i = 0; i < 100; i++)); do
        if PULSE_SERVER=$TESTENV_VIEWER_SERVER timeout 2 pactl list short sources 2>/dev/null |
            awk '$2 == "remote" { found = 1 } END { exit !found }'; then
            export TESTENV_VIEWER_SERVER TESTENV_VIEWER_PULSE_PID TESTENV_PULSE_TCP_PORT=$port
            return 0
        fi
        _testenv_alive "$TESTENV_VIEWER_PULSE_PID" || break
        sleep 0.1
    done
    _testenv_err "the second pulse server or its tunnel did not come up"
    _testenv_log_tail "$log"
    _testenv_stop_pids "$TESTENV_VIEWER_PULSE_PID"
    TESTENV_VIEWER_PULSE_PID=
    return 1
}
