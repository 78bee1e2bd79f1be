#!/usr/bin/env bash
# Installs what is missing, checks the format, builds everything (plug-in, tests, tools,
# benchmarks) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/check-format.sh
scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 600
