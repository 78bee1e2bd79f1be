#!/usr/bin/env bash
# Fails when a tracked C++ source differs from .clang-format, naming the places; runs in seconds,
# so the test command does it before building.
#   scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.cpp' '*.h')

if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${sources[@]}"
  exit 0
fi

if ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "check-format: the sources above differ from .clang-format; scripts/check-format.sh --fix rewrites them" >&2
  exit 1
fi
echo "check-format: ${#sources[@]} sources match .clang-format"
