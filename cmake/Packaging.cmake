# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package. From a Release build:
#   cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build-release
#   cd build-release && cpack -G DEB
# makes ostrel_1.01_amd64.deb. Its library dependencies are worked out by
# dpkg-shlibdeps (package dpkg-dev).
set(OSTREL_PACKAGE_MAINTAINER "The Ostrel developers <ostrel@users.noreply.github.com>"
    CACHE STRING "Name and e-mail address in the package's Maintainer field")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrel)
set(CPACK_PACKAGE_VENDOR "The Ostrel developers")
set(CPACK_PACKAGE_CONTACT "${OSTREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL https://github.com/ostrel/ostrel)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-channel oscilloscope for the audio band")
# The long description in lines of under 80 characters, paragraphs apart.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Ostrel turns the computer's stereo sound input into a two-channel"
  "oscilloscope: the left input is channel 1, the right channel 2, recorded"
  "at 44100 samples a second, on a screen of ten by ten divisions redrawn"
  "ten times a second."
  ""
  "It has a trigger on either channel (auto, normal and single shot), time"
  "bases of 1 to 5 ms a division with a tenfold zoom, 200 to 5 mV a"
  "division, XY and difference views, readouts of the peak voltages, two"
  "markers and a calibration against a reference signal. It can also show"
  "a sound file or a built-in test signal, and save the screen as a picture"
  "or the sweep as a table.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
