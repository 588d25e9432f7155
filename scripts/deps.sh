#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Ostrel needs, and only those that are missing.
# Usage: scripts/deps.sh run|test|perf
#   run   what building and running the scope takes
#   test  and what the tests take: GoogleTest, Google Benchmark, the private
#         X and sound servers, sox, OCR, clang's fuzzer, valgrind, a LADSPA
#         filter to measure
#   perf  and what the performance report takes: X screen reads from Python,
#         and xoscope to measure beside Ostrel
set -euo pipefail
what=${1:-run}

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools portaudio19-dev
          libasound2-dev libjack-jackd2-dev
          libpulse-dev libsndfile1-dev libsamplerate0-dev libfftw3-dev fonts-dejavu-core)
if [ "$what" = test ] || [ "$what" = perf ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev
            xvfb xauth pulseaudio pulseaudio-utils libasound2-plugins sox imagemagick xdotool x11-utils
            clang python3 tesseract-ocr tesseract-ocr-eng
            dpkg-dev desktop-file-utils appstream librsvg2-bin groff-base man-db mandoc valgrind cmt)
fi
if [ "$what" = perf ]; then
  packages+=(python3-xlib xoscope)
fi

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
updated=0

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

install_missing() {
  local missing=() p
  for p in "$@"; do installed "$p" || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  if [ $updated -eq 0 ]; then $sudo apt-get update -qq; updated=1; fi
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_missing "${packages[@]}"

# libFuzzer's runtime must be the one of the clang that is installed: the
# distribution's unversioned package follows its default clang; where there
# is none, the package named after clang's major version.
if [ "$what" = test ] || [ "$what" = perf ]; then
  if apt-cache show libclang-rt-dev >/dev/null 2>&1; then
    install_missing libclang-rt-dev
  else
    major=$(clang -dumpversion | cut -d. -f1)
    install_missing "libclang-rt-$major-dev"
  fi
fi
