#!/usr/bin/env bash
# Installs, from Debian's packages, whatever Velmora needs to build, run and test that is missing.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev libglib2.0-dev ffmpeg libavformat-dev
          libgtest-dev libgmock-dev xvfb xauth dpkg-dev file fonts-dejavu-core
          desktop-file-utils dbus parallel
          appstream lintian libglib2.0-bin) # appstreamcli, lintian and gio, for the install tests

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
