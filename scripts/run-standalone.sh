#!/usr/bin/env bash
# Installs what is missing, builds the Standalone and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
scripts/build.sh Vexatone_Standalone

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Vexatone needs a display to open its window, and none is set (DISPLAY is empty)." >&2
  echo "Run it from a desktop session, or under a virtual one: xvfb-run -a $0" >&2
  exit 1
fi

exec build/Vexatone_artefacts/Release/Standalone/Vexatone "$@"
