#!/usr/bin/env bash
# As root: installs the Debian package into this system with apt-get, starts `velmora` from the
# PATH headless, and through its desktop entry with files as "Open With" does, and removes the
# package again.
# usage: check_system_install.sh <package file> <observer library>
set -uo pipefail
deb=$(readlink -f "$1") observer=$2
. "$(dirname "$0")/lib.sh"

if [ "$(id -u)" -ne 0 ]; then
    echo "check_system_install.sh must run as root" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y -q "$deb"; then
    fail "apt-get install $deb"
    finish
fi
expect "velmora is on the PATH" test "$(command -v velmora)" = /usr/bin/velmora
expect "the encoder link leads to /usr/bin/ffmpeg" \
    same_file /usr/lib/velmora/windows/servicemirk927/client.exe /usr/bin/ffmpeg
expect "the installed velmora starts with its encoder" starts_main velmora -u WINDIR
# "Open With" from the menu's own entry, as the desktop runs it.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
touch "$tmp/a b.wav" "$tmp/c.flac"
lists_opened() {
    local listed
    listed=$(opened_with /usr/share/applications/velmora.desktop /usr/bin 2 \
        "$tmp/a b.wav" "$tmp/c.flac") || return 1
    sed 's/^/  listed: /' <<<"$listed"
    [ "$listed" = "$(printf '%s\n' "$tmp/a b.wav" "$tmp/c.flac")" ]
}
expect "Open With through the installed desktop entry lists the files" lists_opened
expect "velmora-cli is on the PATH" test "$(command -v velmora-cli)" = /usr/bin/velmora-cli
expect "the installed velmora-cli converts with its encoder" cli_converts velmora-cli -u WINDIR
expect "apt-get remove velmora" apt-get remove -y -q velmora
expect "the program is gone" test ! -e /usr/bin/velmora
expect "velmora-cli is gone" test ! -e /usr/bin/velmora-cli
expect "the encoder link is gone" test ! -e /usr/lib/velmora

finish
