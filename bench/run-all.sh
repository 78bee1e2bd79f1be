#!/usr/bin/env bash
# Builds what the benchmarks need and runs them all, printing their tables: stage costs,
# block-time distribution, cost of an instance, the sox comparison and the editor's CPU at rest and
# while audio plays through JACK;
# then every figure that has a target, beside it.
#   bench/run-all.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."

quick=()
runs=3
if [ "${1:-}" = "--quick" ]; then
  quick=(--quick)
  runs=1
fi

scripts/build.sh vexatone-bench vexatone-render Vexatone_Standalone

log="$(mktemp)"
trap 'rm -f "$log"' EXIT

{
  echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load $(cut -d' ' -f1-3 /proc/loadavg)"

  build/bench/vexatone-bench "${quick[@]}"
  bench/compare-sox.sh build/tools/vexatone-render "$runs"

  echo
  bash bench/editor-cpu.sh rest

  echo
  bash bench/editor-cpu.sh playing
} 2>&1 | tee "$log"

echo
echo "Targets"
grep -E "\(target [^)]*\)" "$log" | sed 's/^/  /'
