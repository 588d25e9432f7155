#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Ostrel needs, and only those that are missing.
# Usage: scripts/deps.sh run|test|perf
#   run   what building and running the scope takes
#   test  and what the tests take: GoogleTest, Google Benchmark, the private
#         X and sound servers, sox, OCR, clang (the sanitizer builds' compiler,
#         and its fuzzer), valgrind, a LADSPA filter to measure, and lld, the
#         linker the test builds use
#   perf  and what the performance report takes: X screen reads from Python,
#         and xoscope to measure beside Ostrel
# Installing takes root. Run by another user with packages missing, it names
# them and the command to run as root, and fails; it never calls sudo, which a
# minimal Debian does not have.
set -euo pipefail
what=${1:-run}
case $what in
  run|test|perf) ;;
  *) echo "usage: $0 run|test|perf" >&2; exit 2 ;;
esac

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools portaudio19-dev
          libasound2-dev libjack-jackd2-dev
          libpulse-dev libsndfile1-dev libsamplerate0-dev libfftw3-dev fonts-dejavu-core)
if [ "$what" = test ] || [ "$what" = perf ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev
            xvfb xauth pulseaudio pulseaudio-utils libasound2-plugins sox imagemagick xdotool x11-utils
            clang python3 tesseract-ocr tesseract-ocr-eng
            dpkg-dev desktop-file-utils appstream librsvg2-bin groff-base man-db mandoc valgrind cmt lld)
fi
if [ "$what" = perf ]; then
  packages+=(python3-xlib xoscope)
fi

updated=0

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

missing_of() {
  local p
  for p in "$@"; do installed "$p" || printf '%s\n' "$p"; done
}

# libFuzzer's runtime must be the one of the clang that is installed: the
# distribution's unversioned package follows its default clang; where there
# is none, the package named after clang's major version (of the clang
# installed, or else of the one the clang package would bring).
clang_runtime() {
  local major
  if apt-cache show libclang-rt-dev >/dev/null 2>&1; then
    echo libclang-rt-dev
    return
  fi
  if command -v clang >/dev/null; then
    major=$(clang -dumpversion | cut -d. -f1)
  else
    major=$(apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -1)
  fi
  [ -n "$major" ] && echo "libclang-rt-$major-dev"
  return 0
}

install_missing() {
  local missing
  mapfile -t missing < <(missing_of "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    {
      echo "These Debian packages are missing: ${missing[*]}"
      echo "Installing them takes root. As root, run:"
      echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}"
      echo "then run $0 $what again."
    } >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  if [ $updated -eq 0 ]; then apt-get update -qq; updated=1; fi
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

if [ "$what" = test ] || [ "$what" = perf ]; then
  # Known before clang is installed where the package lists are there, so
  # that a user who is not root is told every package at once.
  runtime=$(clang_runtime)
  if [ -n "$runtime" ]; then packages+=("$runtime"); fi
  install_missing "${packages[@]}"
  if [ -z "$runtime" ]; then
    runtime=$(clang_runtime)
    if [ -z "$runtime" ]; then echo "Cannot tell which libclang-rt package goes with clang." >&2; exit 1; fi
    install_missing "$runtime"
  fi
else
  install_missing "${packages[@]}"
fi
