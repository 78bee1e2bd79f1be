#!/usr/bin/env bash
# The Standalone on a JACK server, as a Linux musician runs it: a server of the test's own (jackd
# on the dummy driver, 48 kHz, 256-frame periods, under a private name so it never meets a user's
# server), the Standalone under Xvfb with a settings file that chooses JACK, and the test's own
# JACK client (tests/standalone/jack-client.py) playing a sine into Vexatone:in_1 and in_2 and
# recording Vexatone:out_1 and out_2. At the defaults the sine comes through unchanged; with the
# "Lo-Fi Crush" program it does not. Then the JACK transport: the test's client is the timebase
# master at 120 BPM in 4/4 and plays a rising ramp; with a one-step STUTTER pattern (step 1 of 16,
# a 1/32 slice) the Standalone replays the bar's first 1/32 once in every bar, so the output leaves
# the ramp 3000 frames after each bar line and nowhere else; with the transport stopped the
# pattern plays nothing.
# Prints PASS, FAIL or SKIP; exits 0, 1, or 77 when no JACK server can start here.
#   tests/standalone/run-on-jack.sh [path-to-Standalone] [path-to-vexatone-render]
# Needs: jackd2, python3-jack-client, xvfb, xauth (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/../.."

app="${1:-build/Vexatone_artefacts/Release/Standalone/Vexatone}"
render="${2:-build/tools/vexatone-render}"
# Debian's python3-jack-client belongs to the system's Python, whatever python3 is first on PATH.
python=/usr/bin/python3
client="$(pwd)/tests/standalone/jack-client.py"

if ! command -v jackd > /dev/null; then
  echo "SKIP: jackd is missing, so no JACK server can start here (Debian package jackd2; scripts/setup.sh installs it)"
  exit 77
fi

for tool in xvfb-run "$python"; do
  if ! command -v "$tool" > /dev/null; then
    echo "FAIL: $tool is missing (Debian packages xvfb, xauth, python3)"
    exit 1
  fi
done

if ! "$python" -c "import jack" 2> /dev/null; then
  echo "FAIL: Python's jack module is missing (Debian package python3-jack-client)"
  exit 1
fi

for program in "$app" "$render"; do
  if [ ! -x "$program" ]; then
    echo "FAIL: no program at $program (build it: scripts/build.sh Vexatone_Standalone vexatone-render)"
    exit 1
  fi
done

work="$(mktemp -d)"
source tests/standalone/private-jackd.sh
cleanup() {
  stop_private_jackd
  rm -rf "$work"
}
trap cleanup EXIT

if ! start_private_jackd vexatone-standalone-test "$work/jackd.log" "$python"; then
  echo "SKIP: jackd -d dummy did not start here:"
  sed "s/^/  jackd: /" "$work/jackd.log" | tail -5
  exit 77
fi

# The saved states the cases start from, made by the render tool from the factory bank.
# The tool wants an input: a tenth of a second of silence; only the state is kept.
"$python" - "$work/silence.wav" << 'EOF'
import struct, sys
frames = 4800
data = b"\0" * frames * 4
header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 2, 48000, 48000 * 4, 4, 16)
open(sys.argv[1], "wb").write(header + b"data" + struct.pack("<I", len(data)) + data)
EOF
"$render" "$work/silence.wav" "$work/crush.wav" --preset "Lo-Fi Crush" --save-state "$work/crush.vxstate" > /dev/null
"$render" "$work/silence.wav" "$work/pattern.wav" --set seq=1 --set step1=1 --set division=5 \
  --save-state "$work/pattern.vxstate" > /dev/null

mkdir -p "$work/home/.config"

HOME="$work/home" APP="$(realpath "$app")" WORK="$work" PYTHON="$python" CLIENT="$client" \
  xvfb-run -a -s "-screen 0 1280x1100x24" bash -c '
    set -uo pipefail
    failures=0
    fail() { echo "  $*"; failures=$((failures + 1)); }

    # run_case NAME STATE-FILE CLIENT-ARGUMENTS...: the Standalone from that state (none if
    # empty), the client beside it; its measurements land in $WORK/NAME.txt. A start that never
    # came live (no ports, or no sound within 20 s) is told, with the Standalone'"'"'s and the
    # server'"'"'s last words, and tried once more: what is measured is the playing, and a start
    # was seen to stall once in some thirty runs.
    run_case() {
      local name="$1" state="$2" attempt pid
      shift 2
      for attempt in 1 2; do
        "$PYTHON" "$CLIENT" settings "$HOME/.config/Vexatone.settings" ${state:+"$state"}
        "$APP" > "$WORK/$name-app.log" 2>&1 &
        pid=$!
        "$PYTHON" "$CLIENT" "$@" > "$WORK/$name.txt" 2>&1
        local result=$?
        local exited=""
        kill -0 "$pid" 2> /dev/null || exited=1
        kill -TERM "$pid" 2> /dev/null
        wait "$pid" 2> /dev/null

        if [ "$attempt" = 1 ] && [ -z "$exited" ] && grep -q "^error the Standalone.s JACK ports did not appear\|^error no sound came back" "$WORK/$name.txt"; then
          echo "  $name: $(tail -1 "$WORK/$name.txt"); trying once more"
          sed "s/^/    app: /" "$WORK/$name-app.log" | tail -5
          sed "s/^/    jackd: /" "$WORK/jackd.log" | tail -5
          continue
        fi

        [ "$result" -eq 0 ] || fail "$name: $(tail -1 "$WORK/$name.txt")"
        if [ -n "$exited" ]; then
          fail "$name: the Standalone exited while it played"
          sed "s/^/    app: /" "$WORK/$name-app.log" | tail -10
        fi
        return
      done
    }

    value() { awk -v k="$2" "\$1 == k { print \$2 }" "$WORK/$1.txt"; }

    # check CASE DESCRIPTION AWK-CONDITION (over inp, out1, out2, share1, share2)
    check() {
      local in out1 out2 share1 share2
      in=$(value "$1" input_db); out1=$(value "$1" out1_db); out2=$(value "$1" out2_db)
      share1=$(value "$1" out1_tone_share); share2=$(value "$1" out2_tone_share)
      if [ -z "$in" ] || [ -z "$out1" ] || [ -z "$out2" ] || [ -z "$share1" ] || [ -z "$share2" ]; then
        fail "$1: nothing measured"
        return
      fi
      awk -v inp="$in" -v out1="$out1" -v out2="$out2" -v share1="$share1" -v share2="$share2" "BEGIN { exit !($3) }" \
        || fail "$1: $2 (input $in dBFS; outputs $out1, $out2 dBFS; share of the 1 kHz tone $share1, $share2)"
    }

    ports=$("$PYTHON" "$CLIENT" wait-for-ports 0 2> /dev/null)
    [ -z "$ports" ] || fail "Vexatone ports exist before the Standalone starts: $ports"

    run_case defaults "" play-sine 1000 2
    check defaults "the defaults should pass the sine through at its level" \
      "out1 - inp < 0.5 && inp - out1 < 0.5 && out2 - inp < 0.5 && inp - out2 < 0.5 && share1 > 0.9999 && share2 > 0.9999"

    run_case crush "$WORK/crush.vxstate" play-sine 1000 2
    check crush "Lo-Fi Crush should change the sine" "share1 < 0.99 && share2 < 0.99 && out1 > inp - 20"

    # Rolling: one stretch off the ramp for each bar line covered, each 3000 frames (1/32 at 120
    # BPM) after its bar line, within the 3 ms crossfade.
    run_case rolling "$WORK/pattern.vxstate" stutter-bars 5 rolling
    bars=$(value rolling bars)
    events=$(grep -c "^event " "$WORK/rolling.txt" || true)
    offsets=$(awk "\$1 == \"event\" { printf \"%d \", \$2 % 96000 }" "$WORK/rolling.txt")
    if [ -z "$bars" ] || [ "$bars" -lt 2 ] || [ "$events" -ne "$bars" ]; then
      fail "rolling transport: $events stretches off the ramp for ${bars:-no} bar lines (offsets in the bar: $offsets)"
    fi
    for offset in $offsets; do
      [ "$offset" -ge 3000 ] && [ "$offset" -le 3150 ] \
        || fail "rolling transport: the pattern left the ramp $offset frames into a bar, not 3000"
    done

    # Stopped: the pattern plays nothing, the ramp comes through.
    run_case stopped "$WORK/pattern.vxstate" stutter-bars 3 stopped
    stopped_events=$(grep -c "^event " "$WORK/stopped.txt" || true)
    [ "$stopped_events" -eq 0 ] || fail "stopped transport: the output left the ramp $stopped_events times: $(grep "^event " "$WORK/stopped.txt" | tr "\n" " ")"

    if [ "$failures" -ne 0 ]; then
      echo "FAIL: $failures check(s) failed on JACK"
      exit 1
    fi

    echo "PASS: on JACK the Standalone passes a sine through Vexatone:in_1/in_2 to out_1/out_2 at the defaults, Lo-Fi Crush changes it, a one-step STUTTER pattern plays at each bar line of a rolling JACK transport ($events bars) and nothing while it is stopped"
  '
