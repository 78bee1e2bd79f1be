#!/usr/bin/env bash
# Measures what the Standalone costs with its editor open, beside JUCE's own floor: the same
# standalone wrapper around an empty processor and an empty editor of the same size
# (bench/vexatone-idle-floor).
#   rest:    no audio device, nothing moving (target: 2% of one core or less).
#   playing: both run on a JACK server of the benchmark's own (jackd on the dummy driver, 48 kHz,
#            256-frame periods, under a private name) with white noise at -12 dBFS flowing into
#            their inputs, so the analyser and the oscilloscope move all the time (target: 3%).
#            The audio thread's own wake-ups (one per period, 187.5 a second) are in both
#            programs' figures alike.
# Both programs run in one virtual display, one after the other, for several alternating rounds,
# so load from other work on the machine falls on both alike. Each program is started, left to
# settle, and the time its threads spent on a processor read from /proc (the scheduler's own
# nanoseconds, /proc/PID/task/*/schedstat) over a measuring window; wake-ups are the voluntary
# context switches of all its threads in the same window. Each figure is the median of the rounds:
# a round that another program's burst on this shared machine disturbed does not move it (the
# means are printed beside). Last comes what the editor adds to the floor: the median of each
# round's difference between the two.
#   bench/editor-cpu.sh rest|playing [settle-seconds] [measure-seconds] [rounds]
# VEXATONE_STANDALONE: the Standalone to measure (default: this build's).
# VEXATONE_IDLE_FLOOR: the floor program (default: this build's bench/vexatone-idle-floor).
# VEXATONE_STANDALONE_BEFORE: optional, another Standalone (an older build) measured in the same
#   rounds, for a before/after from one run.
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:-}"
case "$mode" in
  rest) target=2 ;;
  playing) target=3 ;;
  *)
    echo "usage: bench/editor-cpu.sh rest|playing [settle-seconds] [measure-seconds] [rounds]" >&2
    exit 2
    ;;
esac

settle="${2:-5}"
measure="${3:-20}"
rounds="${4:-3}"
app="${VEXATONE_STANDALONE:-build/Vexatone_artefacts/Release/Standalone/Vexatone}"
floor="${VEXATONE_IDLE_FLOOR:-build/bench/vexatone-idle-floor}"
before="${VEXATONE_STANDALONE_BEFORE:-}"
# Debian's python3-jack-client belongs to the system's Python, whatever python3 is first on PATH.
python=/usr/bin/python3
client="$(pwd)/tests/standalone/jack-client.py"

# This build's programs are built when missing; others must be there.
if [ -z "${VEXATONE_STANDALONE:-}" ] && [ ! -x "$app" ]; then
  scripts/build.sh Vexatone_Standalone
fi

if [ -z "${VEXATONE_IDLE_FLOOR:-}" ] && [ ! -x "$floor" ]; then
  scripts/build.sh vexatone-idle-floor
fi

for program in "$app" "$floor" ${before:+"$before"}; do
  if [ ! -x "$program" ]; then
    echo "No program at $program; build it first (scripts/build.sh Vexatone_Standalone vexatone-idle-floor)" >&2
    exit 2
  fi
done

if ! command -v xvfb-run > /dev/null; then
  echo "xvfb-run is missing (Debian packages xvfb and xauth)" >&2
  exit 2
fi

home="$(mktemp -d)"
mkdir -p "$home/.config"
source tests/standalone/private-jackd.sh
noise_pid=""
cleanup() {
  [ -n "$noise_pid" ] && kill "$noise_pid" 2> /dev/null
  stop_private_jackd
  rm -rf "$home"
}
trap cleanup EXIT

if [ "$mode" = playing ]; then
  if ! command -v jackd > /dev/null || ! "$python" -c "import jack" 2> /dev/null; then
    echo "jackd or Python's jack module is missing (Debian packages jackd2 and python3-jack-client)" >&2
    exit 2
  fi

  if ! start_private_jackd vexatone-bench "$home/jackd.log" "$python"; then
    echo "jackd -d dummy did not start:" >&2
    cat "$home/jackd.log" >&2
    exit 2
  fi

  # Noise into whichever program holds the Vexatone ports, for as long as the rounds take.
  "$python" "$client" noise 100000 > /dev/null 2>&1 &
  noise_pid=$!
fi

# The programs in the order each round runs them: name, then path.
programs=("JUCE floor" "$(realpath "$floor")")
[ -n "$before" ] && programs+=("before" "$(realpath "$before")")
programs+=("editor" "$(realpath "$app")")

# Everything runs inside one virtual display's session, so each program's own pid is known.
HOME="$home" MODE="$mode" SETTLE="$settle" MEASURE="$measure" ROUNDS="$rounds" TARGET="$target" PYTHON="$python" CLIENT="$client" \
  xvfb-run -a -s "-screen 0 1280x1100x24" bash -c '
    set -euo pipefail
    programs=("$@")

    cpu_ns() {
      # The first field of the schedstat of every thread: nanoseconds spent running.
      cat /proc/"$1"/task/*/schedstat 2> /dev/null | awk "{ n += \$1 } END { printf \"%.0f\", n }"
    }

    wakeups() {
      cat /proc/"$1"/task/*/status 2> /dev/null | awk "/^voluntary_ctxt_switches/ { n += \$2 } END { print n + 0 }"
    }

    # Prints "cpu-percent wakeups-per-second" for one program.
    measure_one() {
      # Playing, each start reads JACK and an input that is not muted from the settings file
      # (the wrapper writes the file again when a window closes, not on SIGTERM).
      [ "$MODE" = playing ] && "$PYTHON" "$CLIENT" settings "$HOME/.config/Vexatone.settings"
      "$1" > /dev/null 2>&1 &
      local pid=$!
      sleep "$SETTLE"

      if ! kill -0 "$pid" 2> /dev/null; then
        echo "$1 exited before it could be measured" >&2
        exit 1
      fi

      if [ "$MODE" = playing ] && ! "$PYTHON" "$CLIENT" wait-for-ports 5 > /dev/null; then
        echo "$1 did not open its JACK ports" >&2
        exit 1
      fi

      local ns0 wake0 start ns1 wake1 end
      ns0=$(cpu_ns "$pid")
      wake0=$(wakeups "$pid")
      start=$(date +%s.%N)
      sleep "$MEASURE"
      ns1=$(cpu_ns "$pid")
      wake1=$(wakeups "$pid")
      end=$(date +%s.%N)

      kill -TERM "$pid"
      wait "$pid" 2> /dev/null || true

      awk -v n0="$ns0" -v n1="$ns1" -v w0="$wake0" -v w1="$wake1" -v s0="$start" -v s1="$end" \
        "BEGIN { printf \"%.2f %.0f\n\", (n1 - n0) / 1e9 / (s1 - s0) * 100, (w1 - w0) / (s1 - s0) }"
    }

    results=()
    for ((round = 1; round <= ROUNDS; ++round)); do
      line="round $round:"
      for ((i = 0; i < ${#programs[@]}; i += 2)); do
        read -r cpu wake < <(measure_one "${programs[i + 1]}")
        results+=("$i $cpu $wake $round")
        line+="  ${programs[i]} $cpu% ($wake wake-ups/s)"
      done
      echo "$line"
    done

    # mean PROGRAM-INDEX FIELD DECIMALS
    mean() {
      printf "%s\n" "${results[@]}" | awk -v i="$1" -v f="$2" -v d="$3" "\$1 == i { s += \$f; n++ } END { printf \"%.*f\", d, s / n }"
    }

    # median_of DECIMALS: the median of the numbers on standard input.
    median_of() {
      sort -g | awk -v d="$1" "{ v[NR] = \$1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf \"%.*f\", d, m }"
    }

    # median PROGRAM-INDEX FIELD DECIMALS
    median() {
      printf "%s\n" "${results[@]}" | awk -v i="$1" -v f="$2" "\$1 == i { print \$f }" | median_of "$3"
    }

    if [ "$MODE" = playing ]; then
      condition="with noise playing through JACK"
      what="editor CPU with audio playing"
    else
      condition="at rest"
      what="editor idle CPU"
    fi

    echo "medians (and means) over $ROUNDS rounds of $MEASURE s $condition:"
    for ((i = 0; i < ${#programs[@]}; i += 2)); do
      printf "  %-10s %s%% of one core (mean %s%%), %s wake-ups/s\n" "${programs[i]}" "$(median "$i" 2 2)" "$(mean "$i" 2 2)" "$(median "$i" 3 0)"
    done

    editor_index=$((${#programs[@]} - 2))
    editor=$(median "$editor_index" 2 2)
    # What the editor adds to the floor, the two paired within each round: load from other work
    # that lasts a round falls on both and cancels, so this moves far less than either figure.
    above=$(printf "%s\n" "${results[@]}" \
      | awk -v e="$editor_index" "\$1 == 0 { f[\$4] = \$2 } \$1 == e { d[\$4] = \$2 } END { for (r in d) print d[r] - f[r] }" \
      | median_of 2)
    echo "  the editor above the floor, median of the rounds: $above% of one core"
    verdict=$(awk -v e="$editor" -v t="$TARGET" "BEGIN { print (e <= t) ? \"met\" : \"MISSED\" }")
    echo "$what: $editor% of one core (target at most $TARGET%): $verdict; JUCE floor $(median 0 2 2)%"
  ' bash "${programs[@]}"
