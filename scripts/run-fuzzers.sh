#!/usr/bin/env bash
# Fuzzes every outside input for a bounded time: the saved state, dropped sound files, the
# assistant's reply body (through a loopback server), its parsed reply object and the MIDI files
# the render tool reads. Builds the
# targets in the sanitizer folder (ASan + UBSan), writes fresh seed inputs, runs each target and
# prints its executions. A crash, hang, leak or out-of-memory fails the run; the input that
# caused it is kept under build-asan/fuzz-artifacts/.
#   scripts/run-fuzzers.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"

bash scripts/setup.sh
source tests/sanitizers/build-config.sh

configure_if_changed "$asan_dir" "${asan_cmake_args[@]}"
scripts/build.sh --dir "$asan_dir" "${asan_cmake_args[@]}" vexatone_fuzzers

fuzz_bin="$asan_dir/tests/fuzz"
seeds="$asan_dir/fuzz-seeds"
corpus="$asan_dir/fuzz-corpus"
artifacts="$asan_dir/fuzz-artifacts"
logs="$asan_dir/fuzz-logs"
rm -rf "$seeds" "$logs"
mkdir -p "$seeds" "$corpus" "$artifacts" "$logs"

"$fuzz_bin/vexatone_fuzz_seeds" "$seeds" > /dev/null
# JUCE writes no MP3, so sox makes the MP3 seed from a WAV seed.
sox -q "$seeds/sample_file/stereo16.wav" -C 128 "$seeds/sample_file/stereo.mp3"

# libFuzzer's driver links libstdc++ ahead of the shared ASan runtime; the runtime still
# intercepts everything, it just is not first in the list.
export ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"

# target  seed folder  -max_len  -timeout (s)  dictionary
targets=(
  "state state 4096 10 tests/fuzz/state.dict"
  "sample_file sample_file 16384 10 -"
  "assistant_reply assistant_reply 4096 30 tests/fuzz/assistant_reply.dict"
  "assistant_apply - 1024 10 -"
  "midi_file midi_file 4096 10 -"
  "preset_file preset_file 4096 10 tests/fuzz/state.dict"
)

summary=()
failed=0

for entry in "${targets[@]}"; do
  read -r name seed_dir max_len timeout dict <<< "$entry"
  mkdir -p "$corpus/$name"
  args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout="$timeout" -max_len="$max_len"
        -print_final_stats=1 -artifact_prefix="$artifacts/$name-")
  [ "$dict" != "-" ] && args+=(-dict="$dict")
  dirs=("$corpus/$name")
  [ "$seed_dir" != "-" ] && dirs+=("$seeds/$seed_dir")

  echo "run-fuzzers: $name for ${seconds}s"
  status=0
  "$fuzz_bin/vexatone_fuzz_$name" "${args[@]}" "${dirs[@]}" > "$logs/$name.log" 2>&1 || status=$?

  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$logs/$name.log" | tail -1)
  units=$(find "$corpus/$name" -type f | wc -l)

  if [ $status -eq 0 ]; then
    summary+=("$(printf '%-18s %10s runs %7s/s %6s inputs kept  ok' "$name" "${runs:-?}" "${rate:-?}" "$units")")
  else
    failed=1
    summary+=("$(printf '%-18s %10s runs %7s/s %6s inputs kept  FAILED (exit %s)' "$name" "${runs:-?}" "${rate:-?}" "$units" "$status")")
    echo "run-fuzzers: $name failed; the end of its log ($logs/$name.log):"
    grep -v -e '^#' -e 'NEW_FUNC' -e 'JUCE Assertion' "$logs/$name.log" | tail -60
    echo "run-fuzzers: reproduce with $fuzz_bin/vexatone_fuzz_$name <input from $artifacts>"
  fi
done

echo
echo "run-fuzzers: executions per target (${seconds}s each)"
printf '  %s\n' "${summary[@]}"
exit $failed
