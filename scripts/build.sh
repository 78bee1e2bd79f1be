#!/usr/bin/env bash
# Configures (once) and builds the given targets in a build folder, one build at a time on
# this machine: concurrent callers wait for each other.
#   scripts/build.sh [--dir build-folder] [--cmake-arg ARG]... [target...]
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
cmake_args=()
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) build_dir="$2"; shift 2 ;;
    --cmake-arg) cmake_args+=("$2"); shift 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

exec 9>/tmp/vexatone-build.lock
flock 9

if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja "${cmake_args[@]}"
fi

if [ ${#targets[@]} -eq 0 ]; then
  cmake --build "$build_dir" -- -j"$(nproc)"
else
  cmake --build "$build_dir" --target "${targets[@]}" -- -j"$(nproc)"
fi
