#!/usr/bin/env bash
# Times the README's test command in a fresh clone of this checkout's HEAD, optionally with a CPU
# hog beside it (N busy threads), and prints the time of the whole command, of each of its steps,
# and the longest tests:
#   bench/test_command.sh [hog threads, 0]
# The clone's set-up is the command's own (scripts/deps.sh installs only what is missing).
set -euo pipefail
hog=${1:-0}
source=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
work=$(mktemp -d)
hogs=()
cleanup() {
    for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

git clone -q "$source" "$work/clone"
for ((i = 0; i < hog; i++)); do
    (while :; do :; done) &
    hogs+=($!)
done

start=$(date +%s)
status=0
# Each line of the log gets the seconds since the start, to time the steps.
(cd "$work/clone" && scripts/test.sh 2>&1) | while IFS= read -r line; do
    printf '%d %s\n' $(($(date +%s) - start)) "$line"
done >"$work/log" || status=$?
end=$(date +%s)

echo "test command: $((end - start)) s, exit status $status, $hog hog threads, $(nproc) cores"
# A step begins at its first line: the sanitized build, its tests, the build as shipped, its tests.
awk '
    / Building CXX / && !b++ { print "  first compile at " $1 " s" }
    /Test project .*build-asan/ { print "  sanitized tests from " $1 " s" }
    /tests passed/ { print "  tests ended at " $1 " s: " substr($0, index($0, $2)) }
    /Test project .*\/build$/ { print "  shipped build tests from " $1 " s" }
' "$work/log"
echo "longest tests (seconds):"
sed -nE 's/^[0-9]+ +[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) [ .]*([A-Za-z*]+[^0-9]*) +([0-9.]+) sec$/\3 \1 \2/p' \
    "$work/log" | sort -rn | head -8 | sed 's/^/  /'
grep -E "^[0-9]+ .*(\*\*\*Timeout|\*\*\*Failed|Failed +[0-9])" "$work/log" | sed 's/^/  /' || true
exit "$status"
