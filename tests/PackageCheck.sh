#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package and checks it: a Release build configured for /usr
# in WORK_DIR/build (kept, so that a later run rebuilds only what changed),
# cpack -G DEB, then the package's control fields (dpkg-deb --info), its file
# list (dpkg-deb --contents), and the tree it unpacks to (dpkg-deb -x into a
# scratch folder, never the system): its checksums, the program printing its
# version, and InstallCheck.sh on the whole tree, which also sees the program
# find its help file there.
# With TREE, the package is made from that build tree (configured for /usr
# without sanitizers, as scripts/test.sh makes one) instead.
# Usage: PackageCheck.sh SOURCE_DIR WORK_DIR CMAKE CPACK GENERATOR [TREE]
set -euo pipefail
source=$1 work=$2 cmake=$3 cpack=$4 generator=$5 tree=${6:-}

fail() { echo "FAIL: $*" >&2; exit 1; }
started=$(date +%s)
step() { echo "[$(($(date +%s) - started)) s] $*"; }

# Quiet unless it fails.
run() {
  local log
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then cat "$log" >&2; rm -f "$log"; fail "$*"; fi
  rm -f "$log"
}

if [ -n "$tree" ]; then
  build=$tree
  grep -q '^CMAKE_INSTALL_PREFIX:PATH=/usr$' "$build/CMakeCache.txt" || fail "$build is not configured for /usr"
  grep -q '^OSTREL_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt" && fail "$build is built with sanitizers"
  step "bringing what the tree in $build installs up to date"
  run "$cmake" --build "$build" -j 2 --target ostrel_installed
else
  build=$work/build
  step "configuring and building a Release tree for /usr in $build"
  run "$cmake" -S "$source" -B "$build" -G "$generator" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DOSTREL_SANITIZE=OFF -DBUILD_TESTING=OFF -DOSTREL_BENCH=OFF
  run "$cmake" --build "$build" -j 2
fi
step "making the package"
rm -f "$build"/*.deb
(cd "$build" && run "$cpack" -G DEB)
arch=$(dpkg --print-architecture)
deb=$build/ostrel_1.01_$arch.deb
[ -f "$deb" ] || fail "no $deb; cpack made: $(cd "$build" && ls -- *.deb 2>/dev/null || true)"
step "made $deb"

# Control fields.
info=$(dpkg-deb --info "$deb")
echo "$info"
field() { dpkg-deb --field "$deb" "$1"; }
for expected in "Package=ostrel" "Version=1.01" "Architecture=$arch" "Section=science" "Priority=optional" \
                "Homepage=https://github.com/ostrel/ostrel"; do
  name=${expected%%=*}
  [ "$(field "$name")" = "${expected#*=}" ] || fail "$name is '$(field "$name")', not '${expected#*=}'"
done
field Maintainer | grep -qE '^[^<]+ <[^@>]+@[^>]+>$' || fail "Maintainer is not 'Name <address>': $(field Maintainer)"
[ "$(field Description | head -1)" = "two-channel oscilloscope for the audio band" ] ||
  fail "the description's summary is '$(field Description | head -1)'"
[ "$(field Description | wc -l)" -gt 3 ] || fail "the description has no long text"
# Depends as dpkg-shlibdeps worked it out: the libraries the program links.
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libpulse0 libportaudio2 libsndfile1 libsamplerate0; do
  grep -qx "$package" <<<"$depends" || fail "Depends lacks $package: $(field Depends)"
done
if grep -E '^lib(asan|ubsan|gtest|benchmark)' <<<"$depends"; then fail "Depends names test or sanitizer libraries"; fi

# Contents: exactly these files, owned by root, the program executable.
id=io.github.ostrel.Ostrel
expected_files=(
  ./usr/bin/ostrel
  ./usr/share/ostrel/Ostrel.hlp
  ./usr/share/ostrel/response.png
  ./usr/share/applications/$id.desktop
  ./usr/share/metainfo/$id.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/$id.svg
  ./usr/share/man/man1/ostrel.1.gz
  ./usr/share/doc/ostrel/copyright
)
for size in 16 32 48 64 128 256; do expected_files+=("./usr/share/icons/hicolor/${size}x${size}/apps/$id.png"); done
contents=$(dpkg-deb --contents "$deb")
files=$(awk '$1 !~ /^d/ {print $6}' <<<"$contents" | sort)
if [ "$files" != "$(printf '%s\n' "${expected_files[@]}" | sort)" ]; then
  diff -u --label expected --label "$deb" <(printf '%s\n' "${expected_files[@]}" | sort) <(echo "$files") || true
  fail "the package's files differ from those expected"
fi
awk '$2 != "root/root" {print "FAIL: not owned by root: " $0; bad = 1} END {exit bad}' <<<"$contents" >&2 || exit 1
grep -qE '^-rwxr-xr-x .* \./usr/bin/ostrel$' <<<"$contents" || fail "usr/bin/ostrel is not mode 755"
if awk '$1 ~ /^-/ && $6 != "./usr/bin/ostrel" && $1 != "-rw-r--r--"' <<<"$contents" | grep .; then
  fail "data files not mode 644"
fi
step "control fields and contents checked"

# Unpacked into a scratch root.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$scratch/control"
(cd "$root" && md5sum --quiet -c "$scratch/control/md5sums") || fail "checksums of the unpacked files differ"
if readelf -S "$root/usr/bin/ostrel" | grep -q '\.symtab'; then fail "usr/bin/ostrel is not stripped"; fi
version=$("$root/usr/bin/ostrel" --version)
[ "$version" = "Ostrel 1.01 (5 May 2003)" ] || fail "the unpacked program says '$version'"
echo "unpacked program: $version"
"$source/tests/InstallCheck.sh" "$source" /usr/bin /usr/share /usr/share/man --root "$root"
step "package checked"
