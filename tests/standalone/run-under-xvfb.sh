#!/usr/bin/env bash
# Starts the built Standalone on a virtual display, takes a screenshot of its window and checks
# that the editor's surface shows the painted colours at known design points, the header's ASK
# button included; then quits it.
# Prints PASS or FAIL; exits non-zero on failure.
#   tests/standalone/run-under-xvfb.sh [path-to-Standalone]
# KEEP_SCREENSHOT=<file.png> keeps the screenshot for a person to look at.
# Then asks the assistant as a person does (ASK, a description, Return) with a stand-in server
# answering, and checks that AMOUNT and PITCH move.
# Needs: xvfb, xauth, imagemagick (import, convert, compare), x11-utils (xwininfo), xdotool, python3.
set -euo pipefail
cd "$(dirname "$0")/../.."

app="${1:-build/Vexatone_artefacts/Release/Standalone/Vexatone}"

for tool in xvfb-run import convert compare xwininfo xdotool python3; do
  if ! command -v "$tool" > /dev/null; then
    echo "FAIL: $tool is missing (Debian packages xvfb, xauth, imagemagick, x11-utils, xdotool, python3)"
    exit 1
  fi
done

if [ ! -x "$app" ]; then
  echo "FAIL: no Standalone at $app (build it: scripts/build.sh Vexatone_Standalone)"
  exit 1
fi

work="$(mktemp -d)"
server=""
trap '[ -n "$server" ] && kill "$server" 2> /dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/home"

# The assistant's server: a stand-in on a free loopback port, named in the per-user settings
# file the editor's assistant reads.
python3 tests/standalone/fake-ollama.py "$work/port" "$work/requests.log" &
server=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
if [ ! -s "$work/port" ]; then
  echo "FAIL: the stand-in assistant server did not start"
  exit 1
fi
mkdir -p -m 700 "$work/home/.config/Vexatone"
printf 'ollamaAddress=http://127.0.0.1:%s\nollamaModel=gemma4:31b\n' "$(cat "$work/port")" \
  > "$work/home/.config/Vexatone/assistant.settings"

# The factory bank's size: the preset menu lists it before "Save Preset As...", and "▶" steps
# through it.
programs="$(sed -n 's/.*numPresets = \([0-9]*\);.*/\1/p' engine/FactoryPresets.h)"
if [ -z "$programs" ]; then
  echo "FAIL: the number of factory programs was not found in engine/FactoryPresets.h"
  exit 1
fi

# The whole run happens inside the virtual display's session.
HOME="$work/home" APP="$(realpath "$app")" WORK="$work" PROGRAMS="$programs" \
  xvfb-run -a -s "-screen 0 1280x1300x24" bash -c '
    set -uo pipefail
    failures=0

    fail() { echo "  $*"; failures=$((failures + 1)); }

    # waitFor TRIES COMMAND...: runs the command every tenth of a second until it succeeds, at
    # most TRIES times; fails if it never did.
    waitFor() {
      local tries="$1"
      shift
      for _ in $(seq "$tries"); do
        "$@" && return 0
        sleep 0.1
      done
      return 1
    }

    "$APP" > "$WORK/app.log" 2>&1 &
    pid=$!

    quit() {
      kill -TERM "$pid" 2> /dev/null || return 0
      for _ in $(seq 50); do
        kill -0 "$pid" 2> /dev/null || { wait "$pid" 2> /dev/null; return 0; }
        sleep 0.1
      done
      fail "the Standalone did not quit on SIGTERM"
      kill -KILL "$pid" 2> /dev/null
      wait "$pid" 2> /dev/null
    }

    # The window, by its title: "0x200006 \"Vexatone\": (...)  808x1054+239+26  +239+26".
    geometry=""
    for _ in $(seq 100); do
      geometry=$(xwininfo -root -tree 2> /dev/null | awk "/\"Vexatone\": \\(/ { print \$(NF - 1); exit }")
      [ -n "$geometry" ] && break
      kill -0 "$pid" 2> /dev/null || break
      sleep 0.1
    done

    if [ -z "$geometry" ]; then
      echo "FAIL: no Vexatone window appeared"
      sed "s/^/  app: /" "$WORK/app.log" | tail -20
      quit
      exit 1
    fi

    read -r winW winH winX winY <<< "$(echo "$geometry" | sed "s/[x+]/ /g")"

    # One pixel per line as "x y r g b" for a strip of the screenshot.
    strip() { convert "$WORK/screen.png" -crop "$1" -depth 8 txt:- \
                | sed -n "s/^\([0-9]*\),\([0-9]*\): *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4 \5/p"; }

    # The header bar, 0x1C1040 at 0.97 over the background, is (27, 15, 63). The editor is
    # drawn at design size: its top lies 8 rows above the bar, its left 12 columns left of it.
    # The first of six header-coloured pixels in a row, so the frame lines do not count.
    firstRun() {  # field (1 = x, 2 = y)
      awk -v field="$1" "function d(a, b) { return a > b ? a - b : b - a }
        { if (d(\$3, 27) <= 4 && d(\$4, 15) <= 4 && d(\$5, 63) <= 4) { if (run++ == 0) start = \$field } else run = 0 }
        run == 6 { print start; exit }"
    }

    # Look until the editor has painted and stays put in two screenshots in a row: the first
    # frames can come before the notification bar of the wrapper has moved the editor into place.
    headerRow=""
    headerColumn=""
    previous=""
    for _ in $(seq 40); do
      sleep 0.5
      # The window starts small and is then sized to the editor, so its geometry is read again.
      geometry=$(xwininfo -root -tree 2> /dev/null | awk "/\"Vexatone\": \\(/ { print \$(NF - 1); exit }")
      [ -n "$geometry" ] || continue
      read -r winW winH winX winY <<< "$(echo "$geometry" | sed "s/[x+]/ /g")"
      import -window root "$WORK/screen.png"
      headerRow=$(strip "1x${winH}+$((winX + winW / 2 + 200))+${winY}" | firstRun 2)
      headerColumn=""
      [ -n "$headerRow" ] && headerColumn=$(strip "${winW}x1+${winX}+$((winY + headerRow - 8 + 25))" | firstRun 1)
      current="$geometry,$headerRow,$headerColumn"
      [ -n "$headerColumn" ] && [ "$current" = "$previous" ] && break
      previous="$current"
    done

    if ! kill -0 "$pid" 2> /dev/null; then
      echo "FAIL: the Standalone exited while its window was open"
      exit 1
    fi

    if [ -z "$headerRow" ] || [ -z "$headerColumn" ]; then
      echo "FAIL: the editor header was not found in the window (window ${winW}x${winH}+${winX}+${winY})"
      [ -n "${KEEP_SCREENSHOT:-}" ] && cp "$WORK/screen.png" "$KEEP_SCREENSHOT"
      quit
      exit 1
    fi

    editorY=$((winY + headerRow - 8))
    editorX=$((winX + headerColumn - 12))
    echo "editor found at screen position $editorX,$editorY (window ${winW}x${winH}+${winX}+${winY})"

    # Expected colours from the palette, composited as the renderer does.
    checkPixel() {  # name designX designY r g b tolerance
      local got
      got=$(strip "1x1+$((editorX + $2))+$((editorY + $3))" | awk "{ print \$3, \$4, \$5 }")
      read -r r g b <<< "$got"
      if [ -z "$got" ] || [ $(( (r - $4) * (r - $4) > $7 * $7 || (g - $5) * (g - $5) > $7 * $7 || (b - $6) * (b - $6) > $7 * $7 )) -ne 0 ]; then
        fail "$1 at design ($2, $3): got ($got), expected ($4 $5 $6) within $7"
      fi
    }

    # Background gradient 0x0E0A22 -> 0x07051A, halfway down (row 500 has no scanline).
    checkPixel "background" 10 500 10 7 30 4
    checkPixel "header bar" 600 25 27 15 63 4
    # Panel body 0xEB18123A, then inner body 0xD91F1848, over the background.
    checkPixel "glitch panel body" 406 240 29 22 69 5
    # About box: 0x9933FF at 0.25 over the header bar.
    checkPixel "about box" 716 30 58 24 111 6
    # Spatial bands hairline: 0x22DDCC at 0.7 over the panel body.
    checkPixel "spatial bands accent" 260 308 32 160 163 8
    # The ASK button (604, 16, 92, 24): 0x9933FF at 0.25 over the header bar, like the about box;
    # the bar stays untouched right around it.
    checkPixel "ASK button face" 609 21 58 24 111 6
    checkPixel "ASK button face" 690 35 58 24 111 6
    checkPixel "header bar above ASK" 650 11 27 15 63 4
    checkPixel "header bar below ASK" 650 42 27 15 63 4
    checkPixel "header bar right of ASK" 704 28 27 15 63 4

    # The title in its two colours: 0xDD66FF, then 0xFF44AA.
    near() {  # crop r g b tolerance
      strip "$1" | awk -v r="$2" -v g="$3" -v b="$4" -v t="$5" \
        "function d(a, c) { return a > c ? a - c : c - a }
         d(\$3, r) <= t && d(\$4, g) <= t && d(\$5, b) <= t { found = 1 } END { exit found ? 0 : 1 }"
    }
    near "40x24+$((editorX + 20))+$((editorY + 14))" 221 102 255 16 || fail "title first run colour 0xDD66FF not found"
    near "50x24+$((editorX + 90))+$((editorY + 14))" 255 68 170 16 || fail "title second run colour 0xFF44AA not found"
    near "40x16+$((editorX + 630))+$((editorY + 20))" 204 68 255 24 || fail "ASK text colour 0xCC44FF not found"

    # The assistant: ASK opens its card with the description field focused; Return sends.
    knobs() {  # suffix
      convert "$WORK/screen.png" -crop "80x100+$((editorX + 24))+$((editorY + 182))" +repage "$WORK/amount-$1.png"
      convert "$WORK/screen.png" -crop "80x100+$((editorX + 318))+$((editorY + 182))" +repage "$WORK/pitch-$1.png"
    }
    knobs before
    xdotool mousemove $((editorX + 650)) $((editorY + 28)) click 1
    sleep 1
    import -window root "$WORK/screen.png"
    # The card body 0x18122E.
    checkPixel "assistant card" 400 620 24 18 46 4
    description="dark stutter with falling pitch"
    xdotool type --delay 20 "$description"
    xdotool key Return
    waitFor 100 grep -q "$description" "$WORK/requests.log" 2> /dev/null || true
    grep -q "for: '"'"'$description'"'"'" "$WORK/requests.log" 2> /dev/null \
      || fail "the description did not reach the assistant server"
    sleep 1
    xdotool key Escape
    sleep 0.5
    import -window root "$WORK/screen.png"
    checkPixel "spatial bands accent, card closed" 260 308 32 160 163 8
    knobs after
    for knob in amount pitch; do
      changed=$(compare -metric AE "$WORK/$knob-before.png" "$WORK/$knob-after.png" null: 2>&1 || true)
      [ "${changed%%.*}" -gt 100 ] 2> /dev/null || fail "the $knob knob did not move ($changed pixels changed)"
    done

    # The preset bar and the pattern strip as a person uses them: "▶" picks "Stutter 1/16" and
    # moves the knobs, four clicks draw four STUTTER steps, SEQ goes on, and "Save Preset As..."
    # (the item under the mouse, taken with Return; then the name typed into the field of the card)
    # writes the file.
    convert "$WORK/screen.png" -crop "180x22+$((editorX + 380))+$((editorY + 17))" +repage "$WORK/name-before.png"
    convert "$WORK/screen.png" -crop "80x100+$((editorX + 122))+$((editorY + 182))" +repage "$WORK/rate-before.png"
    xdotool mousemove $((editorX + 578)) $((editorY + 28)) click 1
    sleep 1
    import -window root "$WORK/screen.png"
    convert "$WORK/screen.png" -crop "80x100+$((editorX + 122))+$((editorY + 182))" +repage "$WORK/rate-after.png"
    convert "$WORK/screen.png" -crop "180x22+$((editorX + 380))+$((editorY + 17))" +repage "$WORK/name-after.png"
    changed=$(compare -metric AE "$WORK/name-before.png" "$WORK/name-after.png" null: 2>&1 || true)
    [ "${changed%%.*}" -gt 50 ] 2> /dev/null || fail "the preset name did not change ($changed pixels changed)"
    changed=$(compare -metric AE "$WORK/rate-before.png" "$WORK/rate-after.png" null: 2>&1 || true)
    [ "${changed%%.*}" -gt 100 ] 2> /dev/null || fail "the program did not move RATE ($changed pixels changed)"

    # Step cells: 760 / 16 wide from x = 20, under y = 1028.
    for cell in 0 1 2 3; do
      xdotool mousemove $((editorX + 42 + cell * 475 / 10)) $((editorY + 1061)) click 1
      sleep 0.2
    done
    xdotool mousemove $((editorX + 127)) $((editorY + 1009)) click 1
    sleep 0.5
    import -window root "$WORK/screen.png"
    pinkCell() {  # design x: a STUTTER cell shows pink 0xFF44AA over the panel
      strip "1x1+$((editorX + $1))+$((editorY + 1034))" \
        | awk "{ exit (\$3 > 110 && \$3 > \$4 + 60 && \$5 > \$4 + 20) ? 0 : 1 }"
    }
    for x in 25 168; do pinkCell "$x" || fail "step cell at design x $x is not STUTTER pink"; done
    pinkCell 215 && fail "step cell 5 should be a rest"

    # The menu item sits one 22-pixel row lower for each factory program.
    saveAsY=$((410 + (PROGRAMS - 12) * 22))
    xdotool mousemove $((editorX + 470)) $((editorY + 28)) click 1
    sleep 1
    xdotool mousemove $((editorX + 450)) $((editorY + saveAsY))
    sleep 0.3
    xdotool mousemove $((editorX + 454)) $((editorY + saveAsY + 7))
    sleep 0.5
    xdotool key Return
    # Generous: a sanitizer build opens the name box and writes the file several times slower.
    sleep 2
    xdotool mousemove $((editorX + 469)) $((editorY + 50)) click 1
    sleep 1
    xdotool type --delay 20 "Four Stutters"
    xdotool key Return
    preset="$HOME/.config/Vexatone/Presets/Four Stutters.vxpreset"
    if ! waitFor 100 test -f "$preset"; then
      fail "Save Preset As... wrote no $preset"
    else
      grep -q "p42=\"1.0\"" "$preset" && grep -q "p45=\"1.0\"" "$preset" && grep -q "p46=\"0.0\"" "$preset" \
        || fail "the preset does not hold the four STUTTER steps"
      grep -q "p39=\"1.0\"" "$preset" || fail "the preset does not hold SEQ on"
      grep -q "apiKey" "$preset" && fail "the preset carries the assistant key"
    fi

    quit

    # A fresh start: the factory programs, then the preset, which brings back its pattern.
    "$APP" > "$WORK/app2.log" 2>&1 &
    pid=$!
    windowShown() { xwininfo -root -tree 2> /dev/null | grep -q "\"Vexatone\": ("; }
    waitFor 100 windowShown || true
    sleep 2
    for _ in $(seq "$PROGRAMS"); do
      xdotool mousemove $((editorX + 578)) $((editorY + 28)) click 1
      sleep 0.3
    done
    sleep 1
    import -window root "$WORK/screen.png"
    pinkCell 25 || fail "after a restart, the saved preset did not bring back its pattern"
    quit

    if [ -n "${KEEP_SCREENSHOT:-}" ]; then
      cp "$WORK/screen.png" "$KEEP_SCREENSHOT"
    fi

    if [ "$failures" -ne 0 ]; then
      echo "FAIL: $failures check(s) failed (set KEEP_SCREENSHOT=<file.png> to keep the screenshot)"
      exit 1
    fi

    echo "PASS: the Standalone shows the editor surface as painted, ASK moves AMOUNT and PITCH, and a pattern saved as a preset comes back after a restart"
  '
