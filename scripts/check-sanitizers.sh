#!/usr/bin/env bash
# The longer checks: every test program built with AddressSanitizer + UndefinedBehaviorSanitizer
# (build-asan, which also builds the fuzz targets), then the threaded stress test built with
# ThreadSanitizer (build-tsan), then, with --fuzz, every fuzz target for that many seconds
# (scripts/run-fuzzers.sh). Any sanitizer report, failed test or fuzz finding fails the run.
#   scripts/check-sanitizers.sh [--asan-only | --tsan-only] [--fuzz SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

run_asan=1
run_tsan=1
fuzz_seconds=0
while [ $# -gt 0 ]; do
  case "$1" in
    --asan-only) run_tsan=0; shift ;;
    --tsan-only) run_asan=0; shift ;;
    --fuzz) fuzz_seconds="$2"; shift 2 ;;
    *) echo "usage: $0 [--asan-only | --tsan-only] [--fuzz SECONDS]" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh
source tests/sanitizers/build-config.sh

if [ $run_asan -eq 1 ]; then
  echo "check-sanitizers: AddressSanitizer + UndefinedBehaviorSanitizer build ($asan_dir)"
  configure_if_changed "$asan_dir" "${asan_cmake_args[@]}"
  scripts/build.sh --dir "$asan_dir" "${asan_cmake_args[@]}"
  echo "check-sanitizers: running every test program under ASan + UBSan"
  (cd "$asan_dir" && ctest --output-on-failure -j"$(nproc)" --timeout 1800)
fi

if [ $run_tsan -eq 1 ]; then
  echo "check-sanitizers: ThreadSanitizer build of the stress test ($tsan_dir)"
  configure_if_changed "$tsan_dir" "${tsan_cmake_args[@]}"
  scripts/build.sh --dir "$tsan_dir" "${tsan_cmake_args[@]}" vexatone_stress_tests
  echo "check-sanitizers: running the stress test under TSan"
  "$tsan_dir/tests/vexatone_stress_tests"
fi

if [ "$fuzz_seconds" -gt 0 ]; then
  bash scripts/run-fuzzers.sh "$fuzz_seconds"
fi

echo "check-sanitizers: all clean"
