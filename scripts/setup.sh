#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the longer checks need.
# Safe to run again: it does nothing when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  # The test command checks the sources against .clang-format before it builds.
  clang-format
  # patch applies the VST3 wrapper's recorded fix when configuring; nm checks the shipped binaries.
  patch binutils
  juce-modules-source
  libcurl4-openssl-dev libflac-dev libvorbis-dev libogg-dev libasound2-dev
  libfreetype-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
  libfontconfig1-dev libsodium-dev
  libgtest-dev libgmock-dev
  xvfb xauth x11-apps imagemagick fonts-dejavu-core
  sox libsox-fmt-mp3
  python3 x11-utils xdotool
  # JACK: the headers the Standalone's JACK support builds against (it opens libjack when it runs),
  # and for the JACK tests a server (jackd on its dummy driver) and a client library for scripts.
  libjack-jackd2-dev jackd2 python3-jack-client
  # Reads the built LV2 bundle as LV2 hosts do (lv2ls, lv2info).
  lilv-utils
  # The longer checks: sanitizers, RealtimeSanitizer, libFuzzer, and a symbolizer for their reports.
  clang-22 libclang-rt-22-dev llvm-14
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: done"
