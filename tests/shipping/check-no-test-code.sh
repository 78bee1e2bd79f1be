#!/usr/bin/env bash
# The shipped binaries carry no test-only JUCE code: no VST3 or LV2 hosting (JUCE_PLUGINHOST_VST3,
# JUCE_PLUGINHOST_LV2) and no modal loops (JUCE_MODAL_LOOPS_PERMITTED). Their symbol tables must name neither, and must
# exist at all, or the check would pass on a stripped binary without proving anything.
#   check-no-test-code.sh BINARY...
set -euo pipefail

forbidden=(
  'juce::VST3PluginFormat::'          # the VST3 host
  'juce::VST3PluginInstance'          # what it makes of a hosted plug-in
  'juce::LV2PluginFormat::'           # the LV2 host
  'juce::MessageManager::runDispatchLoopUntil'
  'juce::Component::runModalLoop'
)

status=0
for binary in "$@"; do
  if [ ! -f "$binary" ]; then
    echo "FAIL: $binary does not exist"; status=1; continue
  fi
  symbols="$(nm -C "$binary" 2>/dev/null || true)"
  if ! grep -q 'juce::AudioProcessor::' <<<"$symbols"; then
    echo "FAIL: $binary has no readable symbol table (stripped?), so nothing can be said about it"; status=1; continue
  fi
  clean=1
  for pattern in "${forbidden[@]}"; do
    if grep -qF "$pattern" <<<"$symbols"; then
      echo "FAIL: $binary contains $pattern"
      grep -F "$pattern" <<<"$symbols" | head -3 || true
      clean=0
    fi
  done
  if [ $clean -eq 1 ]; then
    echo "ok: $(basename "$binary") carries no hosting or modal-loop code"
  else
    status=1
  fi
done
exit $status
