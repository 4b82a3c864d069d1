# Helpers shared by the installation checks. The caller sets `observer` to the start-up observer
# library before calling `observed`.

failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# expect <what> <command...>: runs the command as a check.
expect() {
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        fail "$what"
    fi
}

# observed <program> [env arguments...]: starts the program headless with the start-up observer
# and prints what the observer saw ('main window "<title>"' or 'message "<text>"'). Returns non-zero,
# with the program's output on standard error, when nothing was seen or the program did not end
# with status 0.
observed() {
    local program=$1
    shift
    local out status line
    out=$(env "$@" QT_QPA_PLATFORM=offscreen LD_PRELOAD="$observer" timeout 120 "$program" 2>&1)
    status=$?
    line=$(grep -m1 '^velmora-observer: ' <<<"$out" | sed 's/^velmora-observer: //')
    if [ "$status" -ne 0 ] || [ -z "$line" ]; then
        printf 'exit status %s; output:\n%s\n' "$status" "$out" >&2
        return 1
    fi
    printf '%s\n' "$line"
}

# starts_main <program> [env arguments...]: the program passes its start-up check.
starts_main() {
    local seen
    seen=$(observed "$@") || return 1
    echo "  seen: $seen"
    [[ $seen == 'main window "Velmora'* ]]
}

# fails_check <program> [env arguments...]: the program reports that its encoder cannot be run.
fails_check() {
    local seen
    seen=$(observed "$@") || return 1
    echo "  seen: $seen"
    [[ $seen == 'message "Client program error! '* ]]
}

# opened_with <desktop entry> <bin dir> <rows> <name...>: runs the entry's Exec line with the names
# as a file manager's "Open With" does (gio launch; the program found on the PATH, <bin dir>
# first), headless with the start-up observer, waits for the window to list <rows> rows and prints
# them, one a line. Returns non-zero, with the output on standard error, when the main window was
# not seen. gio hands the names over and ends at once, but the program inherits the output, so
# reading it waits for the program to end.
opened_with() {
    local entry=$1 bindir=$2 rows=$3
    shift 3
    local out status
    out=$(env -u WINDIR PATH="$bindir:$PATH" VELMORA_OBSERVER_ROWS="$rows" \
        QT_QPA_PLATFORM=offscreen LD_PRELOAD="$observer" timeout 120 gio launch "$entry" "$@" 2>&1)
    status=$?
    if [ "$status" -ne 0 ] || ! grep -q '^velmora-observer: main window "Velmora' <<<"$out"; then
        printf 'exit status %s; output:\n%s\n' "$status" "$out" >&2
        return 1
    fi
    sed -n 's/^velmora-observer: row "\(.*\)"$/\1/p' <<<"$out"
}

# same_file <a> <b>: both names lead to one file.
same_file() {
    [ "$(readlink -f "$1")" = "$(readlink -f "$2")" ]
}

# png_of_size <file> <n>: an n x n PNG image.
png_of_size() {
    file -b "$1" | grep -q "^PNG image data, $2 x $2,"
}

# cli_converts <program> [env arguments...]: velmora-cli, run with no display, trims a generated
# file (half a second of silence, a second of tone) with the encoder it finds by itself.
cli_converts() {
    local program=$1
    shift
    local work out status
    work=$(mktemp -d)
    ffmpeg -v error -nostdin -f lavfi -i "aevalsrc=exprs='gte(t,0.5)*0.5*sin(2*PI*440*t)':d=1.5" \
        "$work/in.wav" || { rm -rf "$work"; return 1; }
    mkdir "$work/out"
    out=$(env "$@" -u DISPLAY -u WAYLAND_DISPLAY timeout 120 "$program" --mode trim-begin \
        --output "$work/out" "$work/in.wav" 2>&1)
    status=$?
    if [ "$status" -ne 0 ] || [ ! -s "$work/out/in.wav" ]; then
        printf 'exit status %s; output:\n%s\n' "$status" "$out" >&2
        rm -rf "$work"
        return 1
    fi
    rm -rf "$work"
}

# appstream_quiet <validate|validate-tree> <path>: appstreamcli finds nothing to say about the
# AppStream metadata, pedantic hints included. It ends with status 0 on infos and pedantic hints,
# so its lines are read too.
appstream_quiet() {
    local out status
    out=$(appstreamcli "$1" --pedantic --strict --no-net --explain "$2" 2>&1)
    status=$?
    printf '%s\n' "$out"
    [ "$status" -eq 0 ] && ! grep -q '^ *[EWIP]: ' <<<"$out"
}

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}
