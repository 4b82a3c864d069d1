#!/usr/bin/env bash
# Installs, from Debian's packages, whatever Velmora needs to build, run and test that is missing.
set -euo pipefail

# qt6-multimedia-dev: playback's sound output; pulseaudio and pulseaudio-utils: the player's tests
# run a sound server of their own with a null sink and record it; appstream, lintian and
# libglib2.0-bin (gio): the installation's tests.
packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-multimedia-dev libgl-dev libglib2.0-dev
          ffmpeg libavformat-dev libgtest-dev libgmock-dev xvfb xauth dpkg-dev file
          fonts-dejavu-core desktop-file-utils dbus parallel pulseaudio pulseaudio-utils
          appstream lintian libglib2.0-bin)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
