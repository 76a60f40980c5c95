#!/usr/bin/env bash
# Times "wta wav2amr" on one minute of speech (espeak-ng, 8000 Hz 16-bit mono) beside
# "sox -t amr-nb -C 6" (the same mode, MR102) on the same file: paired runs in turn,
# medians, and the ratio, which must stay within 1.2.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
runs="${RUNS:-11}"
cmake --build "$build" -j4 --target wta >/dev/null
wta="$build/tools/wta/wta"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
text="The composer records a voice message of up to one minute, plays it back and puts it
on a page as an AMR sound. Each page of a message holds a text, a picture and a sound, and
the whole message is sent to the phones of the chosen recipients. "
printf '%s%s%s%s' "$text" "$text" "$text" "$text" > "$work/text.txt"
espeak-ng -s 150 -w "$work/speech.wav" -f "$work/text.txt"
sox "$work/speech.wav" -r 8000 -c 1 -b 16 "$work/in.wav" trim 0 60
secs=$(soxi -D "$work/in.wav")
echo "input: $secs s of speech, $(stat -c %s "$work/in.wav") bytes"

ns() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $((e - s)); }
: > "$work/wta.t"
: > "$work/sox.t"
for ((i = 0; i < runs; i++)); do
  if ((i % 2 == 0)); then
    ns "$wta" wav2amr "$work/in.wav" "$work/wta.amr" MR102 >> "$work/wta.t"
    ns sox "$work/in.wav" -t amr-nb -C 6 "$work/sox.amr" >> "$work/sox.t"
  else
    ns sox "$work/in.wav" -t amr-nb -C 6 "$work/sox.amr" >> "$work/sox.t"
    ns "$wta" wav2amr "$work/in.wav" "$work/wta.amr" MR102 >> "$work/wta.t"
  fi
done
median() { sort -n "$1" | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
w=$(median "$work/wta.t")
s=$(median "$work/sox.t")
echo "output: wta $(stat -c %s "$work/wta.amr") bytes, sox $(stat -c %s "$work/sox.amr") bytes"
awk -v w="$w" -v s="$s" -v n="$runs" 'BEGIN {
  printf "wta wav2amr MR102:    %.1f ms (median of %d)\n", w / 1e6, n;
  printf "sox -t amr-nb -C 6:   %.1f ms (median of %d)\n", s / 1e6, n;
  printf "ratio wta/sox:        %.2f (limit 1.20)\n", w / s;
  exit (w / s > 1.2) ? 1 : 0;
}'
