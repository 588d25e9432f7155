#!/usr/bin/env bash
# Installs the Debian packages Ostrel needs, and only those that are missing.
# Usage: scripts/deps.sh run|test|perf   (perf: test, plus what scripts/perf-report.sh needs)
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools portaudio19-dev
          libsndfile1-dev libsamplerate0-dev
          libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core)
if [ "${1:-run}" = test ] || [ "${1:-run}" = perf ]; then
  packages+=(xvfb xauth pulseaudio pulseaudio-utils libasound2-plugins sox imagemagick xdotool x11-utils
            clang libclang-rt-14-dev python3 tesseract-ocr tesseract-ocr-eng)
fi
if [ "${1:-run}" = perf ]; then
  # scripts/latency.sh: X screen reads from Python, and xoscope to measure beside Ostrel.
  packages+=(python3-xlib xoscope)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
