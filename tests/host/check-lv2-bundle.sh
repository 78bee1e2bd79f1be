#!/usr/bin/env bash
# The built LV2 as LV2 hosts' own tools (lilv's lv2ls and lv2info) read it: listed under its
# absolute URI, with a MIDI input port and the factory presets, "Default" among them, and no
# file path where the author's address would be.
#   check-lv2-bundle.sh LV2_FOLDER URI
set -euo pipefail

folder="$1"
uri="$2"

fail() {
  echo "check-lv2-bundle: FAILED: $*" >&2
  exit 1
}

for tool in lv2ls lv2info; do
  command -v "$tool" >/dev/null || fail "$tool is missing (package lilv-utils; scripts/setup.sh installs it)"
done

[ -d "$folder" ] || fail "no LV2 folder at $folder"
# lilv takes only absolute folders in LV2_PATH.
folder=$(cd "$folder" && pwd)

# Only this build's bundles: not whatever the machine has installed.
export LV2_PATH="$folder"

# An absolute URI starts with a scheme; Debian's JUCE falls back to the bare product name.
[[ "$uri" =~ ^[A-Za-z][A-Za-z0-9+.-]*: ]] || fail "'$uri' is not an absolute URI"

listed=$(lv2ls)
grep -qxF "$uri" <<<"$listed" || fail "lv2ls does not list $uri; it lists: $listed"
[ "$(grep -c . <<<"$listed")" -eq 1 ] || fail "lv2ls lists more than the one plug-in: $listed"

info=$(lv2info "$uri")
grep -qE "^[[:space:]]*Name:[[:space:]]+Vexatone$" <<<"$info" || fail "lv2info shows no name Vexatone"

# JUCE writes an empty homepage and mail box as <> links, which lilv resolves to the bundle's own
# files: the description leaves them out rather than show a path as the author's address.
if grep -qE "Author (Email|Homepage):.*file:" <<<"$info"; then
  fail "lv2info shows a file as the author's address: $(grep -E 'Author (Email|Homepage):' <<<"$info")"
fi

# The presets: the lines after "Presets:" up to the first empty one.
presets=$(awk '/^\tPresets:/ { inside = 1; next } inside && /^[[:space:]]*$/ { exit } inside { sub (/^[[:space:]]+/, ""); print }' <<<"$info")
count=$(grep -c . <<<"$presets" || true)
[ "$count" -ge 8 ] || fail "lv2info shows $count presets, expected at least 8: $presets"
grep -qxF "Default" <<<"$presets" || fail "no preset named Default among: $presets"
[ "$(sort -u <<<"$presets" | grep -c .)" -eq "$count" ] || fail "preset names repeat: $presets"

# lv2info names port types but not what an atom port carries; its Turtle dump does. A MIDI
# input is an input atom port that supports MIDI events.
description=$(mktemp)
trap 'rm -f "$description"' EXIT
lv2info -p "$description" "$uri" >/dev/null

midiInputs=$(awk 'BEGIN { RS = "\\] , \\[|lv2:port \\[" }
                  /atom#AtomPort/ && /lv2:InputPort/ && /midi#MidiEvent/ { n++ }
                  END { print n + 0 }' "$description")
[ "$midiInputs" -ge 1 ] || fail "lv2info shows no input port that takes MIDI events"

# The parameters carry their units as the bundle describes them: the rate in hertz, the grain
# time in milliseconds, the gain in decibels, the pitch in semitones.
bundleDescription="$folder/Vexatone.lv2/dsp.ttl"
for pair in "Rate:units:hz" "Grain Time:units:ms" "Gain:units:db" "Pitch:units:semitone12TET"; do
  name=${pair%%:*}
  unit=${pair#*:}
  awk -v name="rdfs:label \"$name\"" -v unit="units:unit $unit" '
        index ($0, name) { inside = 1 }
        inside && index ($0, unit) { found = 1 }
        inside && /\.$/ { inside = 0 }
        END { exit found ? 0 : 1 }' "$bundleDescription" || fail "the bundle gives \"$name\" no $unit"
done

echo "check-lv2-bundle: OK: $uri listed, MIDI input, $count presets, units"
