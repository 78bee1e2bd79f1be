#!/usr/bin/env bash
# Renders the same 60-second stereo file with vexatone-render (every stage engaged) and with a
# comparable sox chain (pitch shift, low-pass, four peaking bands, echo, tremolo), alternately,
# and prints their CPU times and the throughput ratio.
#   bench/compare-sox.sh [path/to/vexatone-render] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."

render="${1:-build/tools/vexatone-render}"
runs="${2:-3}"
seconds=60

if ! command -v sox >/dev/null; then
  echo "compare-sox: sox is not installed (apt-get install sox)" >&2
  exit 2
fi
if [ ! -x "$render" ]; then
  echo "compare-sox: $render not found; build it with scripts/build.sh vexatone-render" >&2
  exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

sox -n -r 48000 -c 2 -e floating-point -b 32 "$work/in.wav" synth "$seconds" pinknoise vol 0.5

# The meta filter's switch has no host parameter, so it comes from a saved state: the "VC2!"
# blob with a little-endian length, the XML text and a zero byte.
xml='<?xml version="1.0" encoding="UTF-8"?> <KorvaxState p33="1.0"/>'
{
  printf 'VC2!'
  printf "\\x$(printf %02x $((${#xml} & 255)))\\x$(printf %02x $(((${#xml} >> 8) & 255)))\\x00\\x00"
  printf '%s' "$xml"
  printf '\0'
} >"$work/filter-on.state"

vexatone_args=(--state "$work/filter-on.state" --latch --seed 1
  --set mode=0 --set amount=0.5 --set rate=4
  --set crush=0.6 --set pitch=7
  --set mdepth=0.6 --set mlfo=2 --set menv=0.5 --set mres=3
  --set swid1=0.9 --set swid2=0.2 --set swid3=0.8 --set swid4=0.1
  --set gmix=0.5 --set gspray=0.8
  --set panrate=1.5 --set pandep=0.8)

sox_effects=(pitch 700 lowpass 2000
  equalizer 200 1q +4.8 equalizer 800 1q -7.2 equalizer 3000 1q +7.2 equalizer 8000 1q -4.8
  echo 0.8 0.7 250 0.3 tremolo 1.5 80)

# CPU seconds (user + system) of one command.
cpu_seconds() {
  /usr/bin/time -f '%U %S' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
    cat "$work/stderr" >&2
    return 1
  }
  awk '{ printf "%.3f", $1 + $2 }' "$work/time"
}

best_vexatone=""
best_sox=""

# Alternating runs, best of each: both programs see the same state of the machine.
for ((i = 0; i < runs; i++)); do
  v=$(cpu_seconds "$render" "${vexatone_args[@]}" "$work/in.wav" "$work/out-vexatone.wav")
  s=$(cpu_seconds sox "$work/in.wav" -e floating-point -b 32 "$work/out-sox.wav" "${sox_effects[@]}")
  best_vexatone=$(awk -v a="$v" -v b="$best_vexatone" 'BEGIN { print (b == "" || a < b) ? a : b }')
  best_sox=$(awk -v a="$s" -v b="$best_sox" 'BEGIN { print (b == "" || a < b) ? a : b }')
done

awk -v v="$best_vexatone" -v s="$best_sox" -v secs="$seconds" -v runs="$runs" 'BEGIN {
  printf "\n60 s stereo 48 kHz file, 32-bit float in and out (CPU time, best of %d alternating runs)\n", runs
  printf "%-52s %8s %12s\n", "program", "CPU s", "x real time"
  printf "%s\n", "------------------------------------------------------------------------------"
  printf "%-52s %8.3f %12.0f\n", "vexatone-render, every stage engaged", v, secs / v
  printf "%-52s %8.3f %12.0f\n", "sox: pitch, lowpass, 4 x equalizer, echo, tremolo", s, secs / s
  ratio = s / v
  printf "vexatone-render throughput is %.2fx that of sox (target at least 5x): %s\n", ratio, (ratio >= 5 ? "met" : "MISSED")
}'
