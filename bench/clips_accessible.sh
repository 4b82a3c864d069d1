#!/usr/bin/env bash
# Runs bench_clips in an X session of its own (Xvfb) with a session bus and the accessibility bus,
# and Qt's accessibility bridge on, as it is for a screen reader's user:
# A stand-in for a screen reader (bench_screen_reader, beside the benchmark) listens to every event
# and reads the name and role of each object that sends one.
#   bench/clips_accessible.sh build/bench/bench_clips [clips] [modes]
set -euo pipefail
bench=$(realpath "$1")
reader=$(dirname "$bench")/bench_screen_reader
shift
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash -c '
    reader=$1
    shift
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    launcher=$!
    sleep 1
    "$reader" &
    listener=$!
    sleep 1
    QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
    status=$?
    kill $listener $launcher 2>/dev/null || true
    exit $status' bash "$reader" "$bench" "$@"
