#!/usr/bin/env bash
# docs/several-machines.md ("Spreading a library over several machines"), run as written: GNU
# parallel hands a generated library to two machines, this one (":") and a stand-in reached
# through an ssh that runs the command here in a home of its own, and what they make is held
# against one velmora-cli run. Only the paths, the machines and the batch size (4 instead of 50,
# for a library of nine files) differ from docs/several-machines.md.
# usage: cli_parallel.sh <velmora-cli> <ffmpeg>
set -euo pipefail
cli=$(readlink -f "$1") ffmpeg=$2
export LC_ALL=C.UTF-8 # the batches of 4 below are the folders only in this order

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

command -v parallel >/dev/null ||
    fail "GNU parallel is not installed (scripts/deps.sh installs it: apt-get install parallel)"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

# Homes of the test's own: parallel's citation notice is answered there, and the trash that an
# output may go to is never the user's.
export HOME=$root/home
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
mkdir -p "$HOME/.parallel"
touch "$HOME/.parallel/will-cite"
export MACHINES=$root/machines
mkdir -p "$MACHINES/two"

# velmora-cli on the PATH, as its package puts it; and the ssh that parallel uses for the machine
# "two": as a login does, it starts in that machine's home, so that a command that relies on the
# local working folder fails here as on a real machine, and runs the command with the account's
# login shell, named in SHELL (parallel's worker on the far side runs each job with $SHELL, and
# a test run by CI may have no SHELL at all).
mkdir "$root/bin"
ln -s "$cli" "$root/bin/velmora-cli"
cat >"$root/bin/machine-ssh" <<'EOF'
#!/usr/bin/env bash
set -euo pipefail
case $1 in -*) echo "machine-ssh: unexpected option $1" >&2; exit 255 ;; esac
host=$1
shift
[ "${1-}" = -- ] && shift
export HOME=$MACHINES/$host
SHELL=$(getent passwd "$(id -u)" | cut -d: -f7)
export SHELL=${SHELL:-/bin/sh}
cd "$HOME"
exec "$SHELL" -c "$*"
EOF
chmod +x "$root/bin/machine-ssh"
export PATH=$root/bin:$PATH PARALLEL_SSH=$root/bin/machine-ssh

# The library: a tone between silences, each file at a pitch of its own so that no two outputs
# are alike; "song.wav" in both folders; a file named .wav that is not audio; a picture to leave
# out.
lib=$root/library
mkdir -p "$lib/Side A" "$lib/Side B"
pitch=400
for name in "Side A/a1" "Side A/a2" "Side A/a3" "Side A/song" "Side B/b1" "Side B/b2" "Side B/song" \
    intro; do
    "$ffmpeg" -v error -nostdin -f lavfi -i "sine=frequency=$pitch:duration=0.5:sample_rate=22050" \
        -af "adelay=300:all=1,apad=pad_dur=0.4" "$lib/$name.wav"
    pitch=$((pitch + 50))
done
echo "not audio" >"$lib/Side B/broken.wav"
echo "not a picture either" >"$lib/Side A/cover.jpg"

# The commands of docs/several-machines.md. `out`, `reports` and `hosts` are set before each run.

# One machine, the whole tree.
one_tree_run() {
    velmora-cli --mode trim-both --recursive --on-failure skip --report "$reports/one.csv" \
        --output "$out" "$lib"
}

# A job per folder that holds audio files, into the same folder under $out.
folder_split() (
    cd "$lib" && find . -type f -regextype posix-extended \
        -iregex '.*\.(wav|mp3|wma|aac|ac3|flac|m4a|mka|mp2|ogg|ra|aif|aiff|aifc|au)' -printf '%h\0' |
        sort -zu |
        parallel -0 -j 1 -S "$hosts" --wd "$lib" --joblog "$reports/jobs.log" \
            mkdir -p "$out"/{} '&&' velmora-cli --mode trim-both --on-failure skip \
            --report "$reports/{#}.csv" --output "$out"/{} {}
)

# The files in batches, into $out itself.
file_split() (
    cd "$lib" && find . -type f -regextype posix-extended \
        -iregex '.*\.(wav|mp3|wma|aac|ac3|flac|m4a|mka|mp2|ogg|ra|aif|aiff|aifc|au)' -print0 |
        sort -z |
        parallel -0 -n 4 -j 1 -S "$hosts" --wd "$lib" --joblog "$reports/jobs.log" \
            velmora-cli --mode trim-both --on-failure skip --report "$reports/{#}.csv" \
            --output "$out" {}
)

# The same list in one run on one machine.
one_flat_run() (
    cd "$lib"
    mapfile -d '' files < <(find . -type f -regextype posix-extended \
        -iregex '.*\.(wav|mp3|wma|aac|ac3|flac|m4a|mka|mp2|ogg|ra|aif|aiff|aifc|au)' -print0 |
        sort -z)
    velmora-cli --mode trim-both --on-failure skip --report "$reports/one.csv" --output "$out" \
        "${files[@]}"
)

# The accounts of the jobs as one.
join_accounts() {
    awk 'FNR > 1 || NR == 1' "$reports"/[0-9]*.csv >"$reports/account.csv"
}

# run <name> <expected status> <command...>: runs the command with fresh `out` and `reports`
# folders named after the run; its output is kept and shown when the status is not the one
# expected.
run() {
    local name=$1 expected=$2 status=0
    shift 2
    out=$root/out-$name reports=$root/reports-$name
    mkdir "$out" "$reports"
    "$@" >"$root/$name.txt" 2>&1 || status=$?
    if [ "$status" != "$expected" ]; then
        cat "$root/$name.txt" >&2
        fail "$name: exit status $status, expected $expected"
    fi
}

# The account as "input,state" lines, by input. (The library's names hold no comma.)
states() {
    awk -F, 'NR > 1 { print $1 "," $6 }' "$1" | tr -d '\r' | sort
}

# The files below a folder, relative to it, hidden ones included.
listing() {
    (cd "$1" && find . -type f | sort)
}

# same_files <folder> <folder> <what>: the same names, each file byte for byte the same.
same_files() {
    diff <(listing "$1") <(listing "$2") >&2 || fail "$3: not the same names"
    while IFS= read -r file; do
        cmp "$1/$file" "$2/$file" >&2 || fail "$3: $file differs"
    done < <(listing "$1")
}

# The host that ran a job, from parallel's job log.
host_of() {
    awk -F'\t' -v job="$2" 'NR > 1 && $1 == job { print $2 }' "$1"
}

# The home of a machine as the job log names it.
home_of() {
    if [ "$1" = : ]; then echo "$HOME"; else echo "$MACHINES/$1"; fi
}

# check_jobs <name> <pattern>: the run's jobs ran on both machines; those whose command matches the
# pattern (the broken file's batch) exited with 1, every other with 0.
check_jobs() {
    local log=$root/reports-$1/jobs.log
    [ "$(awk -F'\t' 'NR > 1 { print $2 }' "$log" | sort -u | tr '\n' ' ')" = ": two " ] ||
        fail "$1: the jobs did not run on both machines: $(cat "$log")"
    awk -F'\t' -v pattern="$2" 'NR > 1 {
        want = $9 ~ pattern ? 1 : 0
        if ($7 != want) { print "job " $1 " on " $2 " exited " $7 ", expected " want; bad = 1 }
    } END { exit bad }' "$log" >&2 || fail "$1: the jobs' exit values"
}

no_trash_made() {
    [ ! -e "$HOME/.local/share/Trash" ] && [ ! -e "$MACHINES/two/.local/share/Trash" ]
}

# machines_with_trash <yes|no>: whether each machine's home has the data folder its trash needs.
machines_with_trash() {
    rm -rf "$HOME/.local" "$MACHINES/two/.local"
    [ "$1" = no ] || mkdir -p "$HOME/.local/share" "$MACHINES/two/.local/share"
}

hosts=:,two
machines_with_trash yes

# --- One machine -------------------------------------------------------------------------------

run one-tree 1 one_tree_run
run one-flat 1 one_flat_run
one_tree=$root/out-one-tree one_flat=$root/out-one-flat
[ "$(states "$root/reports-one-tree/one.csv")" = "$(states "$root/reports-one-flat/one.csv")" ] ||
    fail "one machine: the two runs' accounts differ"
{ [ "$(states "$root/reports-one-tree/one.csv" | grep -c ',converted$')" = 8 ] &&
    [ "$(states "$root/reports-one-tree/one.csv" | grep -c ',failed$')" = 1 ]; } ||
    fail "one machine: not 8 files converted and 1 failed"
{ [ -f "$one_flat/song.wav" ] && [ -f "$one_flat/NEW_song.wav" ]; } ||
    fail "one machine: not song.wav and NEW_song.wav"
! cmp -s "$one_flat/song.wav" "$one_flat/NEW_song.wav" || fail "the two songs' outputs are alike"

# --- Keeping the folders: a job per folder -----------------------------------------------------

run folders 1 folder_split
check_jobs folders "Side B"
same_files "$one_tree" "$root/out-folders" "folders against one machine's --recursive run"
join_accounts
[ "$(states "$reports/account.csv")" = "$(states "$root/reports-one-tree/one.csv")" ] ||
    fail "folders: the joined account differs from one machine's"
! awk -F, 'NR > 1 && $3 != ""' "$reports/account.csv" | grep -q . ||
    fail "folders: an output replaced a file"
no_trash_made || fail "folders: something went to a trash"
echo "ok: a job per folder makes one machine's outputs, byte for byte, under the same paths"

# --- Splitting the files into one folder: the two songs' names clash ---------------------------

# trash: each machine's trash can take a file, so the later song sends the earlier one to the
#        trash of the machine that placed it (or takes NEW_, should it be placed at the moment
#        between the other's taking the name and its own look at it);
# no-trash: no machine has the data folder for a trash, so the later song takes NEW_.
for trash in yes no; do
    machines_with_trash "$trash"
    name=files-trash-$trash
    run "$name" 1 file_split
    check_jobs "$name" "broken"
    # The batches are the folders: the songs are in different ones.
    { grep -q "Side A/song.wav" "$reports/1.csv" && grep -q "Side B/song.wav" "$reports/2.csv"; } ||
        fail "$name: the songs are not in batches 1 and 2"
    join_accounts
    [ "$(states "$reports/account.csv")" = "$(states "$root/reports-one-flat/one.csv")" ] ||
        fail "$name: the joined account differs from one machine's"

    # Every name that does not clash: the same bytes as from one machine.
    while IFS= read -r file; do
        case $file in *song.wav) continue ;; esac
        cmp "$one_flat/$file" "$out/$file" >&2 || fail "$name: $file differs from one machine's"
    done < <(listing "$one_flat")

    # Where each song went, from the accounts.
    trashed=$(awk -F, 'FNR > 1 && $3 != "" { print FILENAME "," $3 }' "$reports"/[0-9]*.csv)
    if [ -n "$trashed" ]; then
        [ "$trash" = yes ] || fail "$name: a file went to the trash: $trashed"
        [ "$(wc -l <<<"$trashed")" = 1 ] || fail "$name: more than one file in a trash: $trashed"
        job=$(basename "${trashed%%,*}" .csv)
        kept=$(tr -d '\r' <<<"${trashed#*,}")
        host=$(host_of "$reports/jobs.log" "$job")
        case $kept in
        "$(home_of "$host")/.local/share/Trash/files/"*) ;;
        *) fail "$name: the earlier song is not in the trash of $host, which ran job $job: $kept" ;;
        esac
        diff <(listing "$one_flat" | grep -v NEW_) <(listing "$out") >&2 ||
            fail "$name: the output folder's names"
        pair=("$out/song.wav" "$kept")
        echo "ok: $name: the later song sent the earlier one to the trash of $host ($kept)"
    else
        no_trash_made || fail "$name: a trash was made"
        diff <(listing "$one_flat") <(listing "$out") >&2 || fail "$name: the output folder's names"
        pair=("$out/song.wav" "$out/NEW_song.wav")
        echo "ok: $name: the later song took NEW_song.wav"
    fi
    # Both songs' outputs are kept, each the same bytes as one machine's; which is which follows
    # the order in which the batches placed them.
    if cmp -s "${pair[0]}" "$one_flat/song.wav"; then
        cmp "${pair[1]}" "$one_flat/NEW_song.wav" >&2 || fail "$name: ${pair[1]}"
    else
        cmp "${pair[0]}" "$one_flat/NEW_song.wav" >&2 || fail "$name: ${pair[0]}"
        cmp "${pair[1]}" "$one_flat/song.wav" >&2 || fail "$name: ${pair[1]}"
    fi
done
echo "ok: split files make one machine's bytes; the two songs clash as the README says"
