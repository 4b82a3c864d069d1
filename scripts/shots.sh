#!/usr/bin/env bash
# Screenshots of the main window under Xvfb, as a keyboard and a mouse user meet it: the focus on
# the checked mode after one Tab from Process, and a long path in the list with its tooltip.
# Real key presses and pointer moves (xdotool), pictures of the whole screen (ImageMagick's
# import). Run from the project's root after building: scripts/shots.sh [build folder]
set -euo pipefail

build=${1:-build}
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

need=()
command -v xdotool >/dev/null || need+=(xdotool)
command -v import >/dev/null || need+=(imagemagick)
if [ ${#need[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${need[@]}"
fi

files=$(mktemp -d)
out=$(mktemp)
trap 'kill "$stage" 2>/dev/null || true; rm -rf "$files" "$out"' EXIT
QT_QPA_PLATFORM=xcb "$build/tests/main_window_stage" "$files/Music" >"$out" &
stage=$!
for _ in $(seq 50); do grep -q '^row ' "$out" && break; sleep 0.2; done
read -r _ x y < <(grep '^row ' "$out")

# The pointer away from the window's controls, so that no tooltip shows in the first picture.
xdotool mousemove 1000 700
sleep 0.5
xdotool key Tab
sleep 0.5
import -window root docs/keyboard-tab-to-checked-mode.png

xdotool mousemove "$x" "$y"
sleep 0.3
xdotool mousemove "$((x + 4))" "$y"
sleep 2
import -window root docs/long-path-tooltip.png
echo "docs/keyboard-tab-to-checked-mode.png docs/long-path-tooltip.png"
