#!/usr/bin/env bash
# Measures what the Standalone costs at rest with its editor open: starts it under a virtual
# display, lets it settle, reads its CPU time from /proc over a measuring window and prints the
# share of one core.
#   bench/editor-idle-cpu.sh [settle-seconds] [measure-seconds]
set -euo pipefail
cd "$(dirname "$0")/.."

settle="${1:-5}"
measure="${2:-20}"
app="${VEXATONE_STANDALONE:-build/Vexatone_artefacts/Release/Standalone/Vexatone}"

if [ ! -x "$app" ]; then
  echo "No Standalone at $app; build it first: scripts/build.sh Vexatone_Standalone" >&2
  exit 2
fi

if ! command -v xvfb-run > /dev/null; then
  echo "xvfb-run is missing (Debian packages xvfb and xauth)" >&2
  exit 2
fi

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

# Everything runs inside the virtual display's session so the app's own pid is known.
HOME="$home" APP="$(realpath "$app")" SETTLE="$settle" MEASURE="$measure" \
  xvfb-run -a -s "-screen 0 1280x1100x24" bash -c '
    set -euo pipefail

    cpu_ticks() {
      # utime + stime, fields 14 and 15; the name field may hold spaces, so cut after ")".
      sed "s/^.*) //" "/proc/$1/stat" | awk "{ print \$12 + \$13 }"
    }

    "$APP" > /dev/null 2>&1 &
    pid=$!
    sleep "$SETTLE"

    if ! kill -0 "$pid" 2> /dev/null; then
      echo "The Standalone exited before it could be measured" >&2
      exit 1
    fi

    ticks0=$(cpu_ticks "$pid")
    start=$(date +%s.%N)
    sleep "$MEASURE"
    ticks1=$(cpu_ticks "$pid")
    end=$(date +%s.%N)

    kill -TERM "$pid"
    wait "$pid" 2> /dev/null || true

    awk -v t0="$ticks0" -v t1="$ticks1" -v s0="$start" -v s1="$end" -v hz="$(getconf CLK_TCK)" \
      "BEGIN { printf \"editor idle CPU: %.2f%% of one core (%.0f s at rest)\n\", (t1 - t0) / hz / (s1 - s0) * 100, s1 - s0 }"
  '
