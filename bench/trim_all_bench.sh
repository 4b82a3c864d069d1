#!/usr/bin/env bash
# Trim all on long speech-like recordings, through velmora-cli, against the single silenceremove
# command that trim all ran before it planned its cuts:
#   bench/trim_all_bench.sh VELMORA_CLI [hours, 1] [long hours, 10]
# The recording repeats a minute of 25 bursts (0.5-2.4 s, each its own pitch) and 25 pauses
# (0.3-1.2 s) over pink noise at about -50 dB: 1,500 pauses an hour, 44.1 kHz mono, as MP3 at
# 64 kb/s (small enough for ten hours). Each run writes MP3. Prints the wall time and the peak
# memory of the largest process of each (GNU time: the program or any encoder it ran), and the
# output's length. The long recording runs through velmora-cli alone, for its memory.
set -euo pipefail

cli=${1:?usage: $0 VELMORA_CLI [hours] [long hours]}
hours=${2:-1}
long=${3:-10}
ffmpeg=${FFMPEG:-ffmpeg}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A minute: burst i lasts 0.5 + (i*7 mod 20)/10.5 s and is followed by a pause of
# 0.3 + (i*11 mod 10)/10 s; the bursts' lengths are scaled so that the minute adds up.
python3 - "$work/minute.txt" <<'PY'
import sys
bursts = [0.5 + (i * 7 % 20) / 10.5 for i in range(25)]
pauses = [0.3 + (i * 11 % 10) / 10 for i in range(25)]
scale = (60 - sum(pauses)) / sum(bursts)
t, terms = 0.0, []
for i, (b, p) in enumerate(zip(bursts, pauses)):
    b *= scale
    terms.append(f"between(t,{t:.4f},{t + b:.4f})*sin(2*PI*{220 + 20 * i}*t)")
    t += b + p
open(sys.argv[1], "w").write("0.3*(" + "+".join(terms) + ")")
PY
"$ffmpeg" -v error -y -f lavfi -i "aevalsrc=exprs='$(cat "$work/minute.txt")':s=44100:d=60" \
    -f lavfi -t 60 -i "anoisesrc=c=pink:a=0.006:r=44100:seed=7" \
    -filter_complex "[0][1]amix=inputs=2:normalize=0:duration=first" -ac 1 "$work/minute.wav"

make() { # make FILE HOURS
    "$ffmpeg" -v error -y -stream_loop $(($2 * 60 - 1)) -i "$work/minute.wav" -b:a 64k "$1"
}
measure() { # measure LABEL COMMAND...: wall seconds and peak resident memory
    /usr/bin/time -f "%e %M" -o "$work/time" "${@:2}" > /dev/null 2>&1
    read -r wall kb < "$work/time"
    printf '%-34s wall %8.1f s   peak %7.1f MB\n' "$1" "$wall" "$(awk "BEGIN{print $kb/1024}")"
}
length() {
    ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"
}

make "$work/speech.mp3" "$hours"
echo "recording: $hours h, $((hours * 1500)) pauses, $(nproc) cores, $("$ffmpeg" -version | head -1)"
mkdir -p "$work/new" "$work/old"
measure "velmora-cli trim all" "$cli" --mode trim-all --jobs 1 --output "$work/new" "$work/speech.mp3"
new_wall=$wall
measure "silenceremove, one command" "$ffmpeg" -y -i "$work/speech.mp3" -af \
    "silenceremove=stop_periods=-1:stop_duration=0.01:stop_threshold=-40dB:stop_silence=0.00:detection=peak" \
    "$work/old/speech.mp3"
printf 'ratio %.2f; outputs %s s (velmora) and %s s (silenceremove)\n' \
    "$(awk "BEGIN{print $new_wall/$wall}")" "$(length "$work/new/speech.mp3")" \
    "$(length "$work/old/speech.mp3")"

if [ "$long" -gt 0 ]; then
    rm -rf "$work/new"/* "$work/speech.mp3"
    make "$work/long.mp3" "$long"
    measure "velmora-cli trim all, $long h" "$cli" --mode trim-all --jobs 1 --output "$work/new" \
        "$work/long.mp3"
    printf 'output %s s\n' "$(length "$work/new/long.mp3")"
fi
