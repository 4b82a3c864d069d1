#!/usr/bin/env bash
# Builds the Debian package with CPack and checks its control fields and contents, then unpacks
# it into a temporary directory and starts the program from there headless.
# usage: check_package.sh <build dir> <observer library> <version> <windows dir>
#        (the windows directory relative to the install prefix)
set -uo pipefail
build=$1 observer=$2 version=$3 windir=$4
. "$(dirname "$0")/lib.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log" >&2
    fail "cpack -G DEB"
    finish
fi
debs=("$tmp"/velmora_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    ls -l "$tmp" >&2
    fail "one package named velmora_*.deb"
    finish
fi
deb=${debs[0]}
echo "built $(basename "$deb")"
dpkg-deb --info "$deb"

field() { dpkg-deb --field "$deb" "$1"; }
expect "Package: velmora" test "$(field Package)" = velmora
expect "Version: $version" test "$(field Version)" = "$version"
expect "Architecture: the machine's" test "$(field Architecture)" = "$(dpkg --print-architecture)"
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ *(.*//')
for needed in ffmpeg libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6; do
    expect "Depends names $needed" grep -qx "$needed" <<<"$depends"
done
# The encoder link must not drag ffmpeg's own libraries into the list (ffmpeg brings them); only the
# three that the probe helper links may be named.
no_ffmpeg_libraries() {
    ! grep '^libav\|^libsw\|^libpostproc' <<<"$depends" | grep -qv '^libavformat\|^libavcodec\|^libavutil'
}
expect "Depends names no ffmpeg library but the probe helper's" no_ffmpeg_libraries

contents=$(dpkg-deb --contents "$deb")
printf '%s\n' "$contents"
# The file names (with " -> target" for links), without mode, owner, size and date.
names=$(awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' <<<"$contents")
has() { grep -qxF -- "$1" <<<"$names"; }
for path in "./usr/bin/velmora" "./usr/bin/velmora-cli" \
    "./usr/share/man/man1/velmora.1.gz" "./usr/share/man/man1/velmora-cli.1.gz" \
    "./usr/share/doc/velmora/changelog.gz" "./usr/share/doc/velmora/copyright" \
    "./usr/share/velmora/help/index.html" \
    "./usr/share/velmora/help/preview-waveform.png" \
    "./usr/share/velmora/help/trim-all-levels.png" \
    "./usr/share/velmora/help/play-cuts.png" \
    "./usr/share/applications/velmora.desktop" \
    "./usr/share/metainfo/org.example.velmora.metainfo.xml" \
    "./usr/share/icons/hicolor/scalable/apps/velmora.svg" \
    ./usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/velmora.png; do
    expect "contains $path" has "$path"
done
# The encoder link stays within /usr, so it is relative (Debian's policy) and leads from its place
# to /usr/bin/ffmpeg.
link_target=$(sed -n "s|^\./usr/$windir/servicemirk927/client.exe -> ||p" <<<"$names")
echo "  encoder link: $link_target"
expect "the encoder link is relative" test -n "$link_target" -a "${link_target#/}" = "$link_target"
expect "the encoder link leads to /usr/bin/ffmpeg" \
    test "$(realpath -ms "/usr/$windir/servicemirk927/$link_target")" = /usr/bin/ffmpeg

# lintian, Debian's package checker, finds no error and no warning. (It warns against running as
# root, which the tests may do; that line is no finding.)
lintian_clean() {
    local out status
    out=$(lintian --fail-on error,warning "$deb" 2>&1)
    status=$?
    printf '%s\n' "$out"
    [ "$status" -eq 0 ] && ! grep -q '^[EW]: ' <<<"$out"
}
expect "lintian reports no error and no warning" lintian_clean

dpkg-deb --extract "$deb" "$tmp/root"
changelog_version() {
    gzip -dc "$tmp/root/usr/share/doc/velmora/changelog.gz" >"$tmp/changelog"
    dpkg-parsechangelog -l "$tmp/changelog" -S Version
}
expect "the changelog's latest entry is version $version" test "$(changelog_version)" = "$version"
# The package's encoder link leads to the ffmpeg of the root it is unpacked into, which the
# dependency on ffmpeg provides in a system; here the unpacked root is given the system's.
ln -s "$(command -v ffmpeg)" "$tmp/root/usr/bin/ffmpeg"
helper=$(find "$tmp/root/usr" -name velmora-probe -type f)
expect "the unpacked probe helper says hello" test "$("${helper:-/dev/null}" </dev/null | head -c 6)" = "hello "
expect "the unpacked program starts with its own encoder" \
    starts_main "$tmp/root/usr/bin/velmora" -u WINDIR
expect "the unpacked velmora-cli converts with its own encoder" \
    cli_converts "$tmp/root/usr/bin/velmora-cli" -u WINDIR

finish
