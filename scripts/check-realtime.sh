#!/usr/bin/env bash
# Proves the audio path real-time safe under clang's RealtimeSanitizer: builds the real-time tests
# with -fsanitize=realtime in their own folder, checks that the sanitizer reports a deliberate
# allocation on the audio path (so it is watching), then runs every real-time test and fails on
# any failed test or any sanitizer report.
#   scripts/check-realtime.sh [build-folder]      (default build-rtsan)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:-build-rtsan}"
symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer

for tool in clang++-22 "$symbolizer"; do
  if ! command -v "$tool" >/dev/null; then
    echo "check-realtime: $tool is missing (packages clang-22, libclang-rt-22-dev, llvm-14)" >&2
    exit 2
  fi
done

scripts/build.sh --dir "$build_dir" \
  --cmake-arg -DCMAKE_C_COMPILER=clang-22 \
  --cmake-arg -DCMAKE_CXX_COMPILER=clang++-22 \
  --cmake-arg -DCMAKE_BUILD_TYPE=Release \
  --cmake-arg -DVEXATONE_REALTIME_SANITIZER=ON \
  --cmake-arg -DVEXATONE_BUILD_TOOLS=OFF \
  --cmake-arg -DVEXATONE_BUILD_BENCH=OFF \
  vexatone_realtime_tests

program="$build_dir/tests/vexatone_realtime_tests"
logs="$build_dir/realtime-logs"
mkdir -p "$logs"

# Keep going after a report, so one run lists every unsafe call rather than the first.
export RTSAN_OPTIONS="halt_on_error=false:suppress_equal_stacks=true:external_symbolizer_path=$symbolizer"
report_pattern='ERROR: RealtimeSanitizer'

"$program" --gtest_also_run_disabled_tests --gtest_filter='RealtimeSanitizerCanary.*' \
  >"$logs/canary.out" 2>"$logs/canary.err" || true

if ! grep -q "$report_pattern" "$logs/canary.err"; then
  echo "check-realtime: FAILED: the sanitizer did not report the deliberate allocation; is it active?" >&2
  cat "$logs/canary.out" "$logs/canary.err" >&2
  exit 1
fi

status=0
"$program" --gtest_filter='-RealtimeSanitizerCanary.*' >"$logs/tests.out" 2>"$logs/tests.err" || status=$?
reports=$(grep -c "$report_pattern" "$logs/tests.err" || true)

tail -n 3 "$logs/tests.out"

if [ "$reports" -ne 0 ]; then
  echo "check-realtime: FAILED: $reports RealtimeSanitizer report(s) on the audio path:" >&2
  cat "$logs/tests.err" >&2
  exit 1
fi

if [ "$status" -ne 0 ]; then
  echo "check-realtime: FAILED: the real-time tests failed (exit $status); see $logs/tests.out" >&2
  grep -E '^\[  FAILED|Failure' "$logs/tests.out" >&2 || true
  exit 1
fi

echo "check-realtime: OK: real-time tests pass under RealtimeSanitizer with 0 reports"
