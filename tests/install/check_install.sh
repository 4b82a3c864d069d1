#!/usr/bin/env bash
# Installs the build into a temporary prefix with `cmake --install` and checks what a desktop
# finds there, then starts the installed program headless: it must pass its start-up check with
# its own encoder link, wherever the prefix is, and list the files that "Open With" hands it
# through the installed desktop entry.
# usage: check_install.sh <build dir> <source dir> <observer library> <encoder> <bin dir>
#                         <data dir> <windows dir>   (the last three relative to the prefix)
set -uo pipefail
build=$1 source=$2 observer=$3 encoder=$4 bindir=$5 datadir=$6 windir=$7
. "$(dirname "$0")/lib.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log" >&2
    fail "cmake --install"
    finish
fi

program=$prefix/$bindir/velmora
link=$prefix/$windir/servicemirk927/client.exe
share=$prefix/$datadir
expect "the program is installed" test -x "$program"
expect "the encoder link is a link" test -L "$link"
expect "the encoder link points at $encoder" test "$(readlink "$link")" = "$encoder"
expect "the encoder link leads to the system's ffmpeg" same_file "$link" "$(command -v ffmpeg)"
expect "the help page" cmp -s "$source/help/index.html" "$share/velmora/help/index.html"
for picture in preview-waveform.png trim-all-levels.png play-cuts.png; do
    expect "the help page's picture $picture" \
        cmp -s "$source/help/$picture" "$share/velmora/help/$picture"
done
expect "the help page where the program looks for it" \
    test -f "$(dirname "$program")/../share/velmora/help/index.html"
expect "the desktop entry" cmp -s "$source/packaging/velmora.desktop" \
    "$share/applications/velmora.desktop"
expect "the desktop entry is valid" desktop-file-validate "$share/applications/velmora.desktop"
expect "the AppStream metadata" cmp -s "$source/packaging/velmora.metainfo.xml" \
    "$share/metainfo/org.example.velmora.metainfo.xml"
# Installed, the metadata is also checked against what it names: its file name, the desktop entry.
expect "appstreamcli validate-tree --pedantic finds nothing in the installation" \
    appstream_quiet validate-tree "$prefix"
expect "the scalable icon" cmp -s "$source/packaging/velmora.svg" \
    "$share/icons/hicolor/scalable/apps/velmora.svg"
for size in 16 32 48 64 128 256; do
    expect "the ${size}x$size icon" png_of_size "$share/icons/hicolor/${size}x$size/apps/velmora.png" "$size"
done

helper=$(find "$prefix" -name velmora-probe -type f)
expect "the probe helper is installed and says hello" \
    test "$("${helper:-/dev/null}" </dev/null | head -c 6)" = "hello "

cli=$prefix/$bindir/velmora-cli
expect "velmora-cli is installed" test -x "$cli"
# The manual pages are installed compressed.
same_gzipped() {
    gzip -dc "$2" | cmp -s "$1" -
}
expect "velmora-cli's manual page" same_gzipped "$source/cli/velmora-cli.1" \
    "$prefix/share/man/man1/velmora-cli.1.gz"
expect "velmora's manual page" same_gzipped "$source/app/velmora.1" \
    "$prefix/share/man/man1/velmora.1.gz"
expect "the installed velmora-cli converts with its own encoder" cli_converts "$cli" -u WINDIR

expect "the build tree's program starts with no set-up" starts_main "$build/app/velmora" -u WINDIR
expect "the installed program starts with its own encoder" starts_main "$program" -u WINDIR

# "Open With": the installed desktop entry's Exec line, run as a file manager runs it with two
# files and a folder, lists the files and the folder's audio file in the installed program.
open="$tmp/open with"
mkdir -p "$open/A folder"
touch "$open/a b.wav" "$open/it's 100%.MP3" "$open/A folder/x.flac" "$open/A folder/notes.txt"
lists_opened() {
    local listed
    listed=$(opened_with "$share/applications/velmora.desktop" "$prefix/$bindir" 3 \
        "$open/a b.wav" "$open/it's 100%.MP3" "$open/A folder") || return 1
    sed 's/^/  listed: /' <<<"$listed"
    [ "$listed" = "$(printf '%s\n' "$open/a b.wav" "$open/it's 100%.MP3" "$open/A folder/x.flac")" ]
}
expect "Open With through the desktop entry lists the files in the installed program" lists_opened

mkdir "$tmp/empty"
expect "WINDIR still comes first" fails_check "$program" WINDIR="$tmp/empty"

# Moved elsewhere, the installation still finds its encoder; without its link it fails, so the
# encoder it found was its own and not the build tree's.
mv "$prefix" "$tmp/moved"
program=$tmp/moved/$bindir/velmora
expect "a moved installation starts" starts_main "$program" -u WINDIR
expect "a moved velmora-cli converts" cli_converts "$tmp/moved/$bindir/velmora-cli" -u WINDIR
rm "$tmp/moved/$windir/servicemirk927/client.exe"
expect "without its link the installed program fails its check" fails_check "$program" -u WINDIR

finish
