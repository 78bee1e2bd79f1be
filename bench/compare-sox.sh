#!/usr/bin/env bash
# Renders the same 60-second stereo file with vexatone-render (every stage engaged) and with a
# comparable sox chain (pitch shift, low-pass, four peaking bands, echo, tremolo), alternately,
# and prints their wall-clock and CPU times and the throughput ratios. The ratio that counts is
# on wall-clock time, what a user waits for: the render reads and writes on threads of its own
# beside the processing, so its CPU time can exceed its wall time.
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

# Wall-clock and CPU seconds (user + system) of one command, as "wall cpu", from the shell's
# own clock to the millisecond: starting another program to time this one would add its own
# start-up to a run of a tenth of a second.
times_of() {
  local TIMEFORMAT='%3R %3U %3S'
  { time "$@" >/dev/null 2>"$work/stderr"; } 2>"$work/time" || {
    cat "$work/stderr" >&2
    return 1
  }
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time"
}

smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

best_vexatone_wall="" best_vexatone_cpu="" best_sox_wall="" best_sox_cpu=""

# Alternating runs, best of each: both programs see the same state of the machine.
for ((i = 0; i < runs; i++)); do
  read -r vw vc < <(times_of "$render" "${vexatone_args[@]}" "$work/in.wav" "$work/out-vexatone.wav")
  read -r sw sc < <(times_of sox "$work/in.wav" -e floating-point -b 32 "$work/out-sox.wav" "${sox_effects[@]}")
  best_vexatone_wall=$(smaller "$vw" "$best_vexatone_wall")
  best_vexatone_cpu=$(smaller "$vc" "$best_vexatone_cpu")
  best_sox_wall=$(smaller "$sw" "$best_sox_wall")
  best_sox_cpu=$(smaller "$sc" "$best_sox_cpu")
done

awk -v vw="$best_vexatone_wall" -v vc="$best_vexatone_cpu" -v sw="$best_sox_wall" -v sc="$best_sox_cpu" \
    -v secs="$seconds" -v runs="$runs" 'BEGIN {
  printf "\n60 s stereo 48 kHz file, 32-bit float in and out (best of %d alternating runs)\n", runs
  printf "%-52s %8s %8s %12s\n", "program", "wall s", "CPU s", "x real time"
  printf "%s\n", "-------------------------------------------------------------------------------------"
  printf "%-52s %8.3f %8.3f %12.0f\n", "vexatone-render, every stage engaged", vw, vc, secs / vw
  printf "%-52s %8.3f %8.3f %12.0f\n", "sox: pitch, lowpass, 4 x equalizer, echo, tremolo", sw, sc, secs / sw
  ratio = sw / vw
  cpu_ratio = sc / (vc > 0 ? vc : 0.01)
  printf "vexatone-render throughput is %.2fx that of sox (target at least 10x): %s  (CPU time: %.2fx)\n", ratio, (ratio >= 10 ? "met" : "MISSED"), cpu_ratio
}'
