#!/usr/bin/env bash
# check-packages.sh [PACKAGE-FOLDER]   (default: build/packages)
# Checks the Debian packages that `make package` made, as a shop and a host
# developer get them: lintian finds no error; unpacked into a scratch folder
# (dpkg -x, nothing installed on this machine), `belvane --version` gives
# the package's version, the manual pages format without a warning, the
# example host builds against belvane-dev with CMake and with pkg-config and
# opens the labour editor headless, and `belvane-quote --demo` plays
# offscreen.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-build/packages}

fail() { echo "check-packages: FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

shopt -s nullglob
runtimes=("$folder"/belvane_*.deb)
devs=("$folder"/belvane-dev_*.deb)
if [ ${#runtimes[@]} -ne 1 ] || [ ${#devs[@]} -ne 1 ]; then
  fail "expected one belvane and one belvane-dev package in $folder"
fi
runtime=${runtimes[0]} dev=${devs[0]}
version=$(dpkg-deb -f "$runtime" Version)
[ "$(dpkg-deb -f "$dev" Version)" = "$version" ] || fail "the two packages differ in version"

scratch=$(mktemp -d /tmp/belvane-packages.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

step "lintian"
# Every tag is shown; the warnings kept are listed, with their reasons, in
# docs/packaging.md. (Lintian's note that it runs as root is expected: every
# machine of this project does.)
status=0
lintian --tag-display-limit 0 "$runtime" "$dev" >"$scratch/lintian.txt" 2>&1 || status=$?
cat "$scratch/lintian.txt"
[ "$status" -eq 0 ] || fail "lintian reported errors (status $status)"
grep -q '^E:' "$scratch/lintian.txt" && fail "lintian reported errors"
echo "lintian: no error, $(grep -c '^W:' "$scratch/lintian.txt" || true) warnings"

step "dpkg -x"
root=$scratch/root
dpkg -x "$runtime" "$root"
dpkg -x "$dev" "$root"
usr=$root/usr
export LD_LIBRARY_PATH=$usr/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
catalogue=$usr/share/belvane/sample-catalogue.db
[ -f "$catalogue" ] || fail "no sample catalogue in the package"
[ -f "$usr/share/belvane/graphics/butterfly.html" ] || fail "no diagram pages in the package"

step "belvane --version"
got=$("$usr/bin/belvane" --version)
[ "$got" = "belvane $version" ] || fail "belvane --version gave '$got', the package is $version"
echo "$got"

step "manual pages"
for page in belvane belvane-quote; do
  file=$usr/share/man/man1/$page.1.gz
  [ -f "$file" ] || fail "no manual page for $page"
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" >"$scratch/$page.txt" \
    2>"$scratch/$page.err" || fail "man $page failed"
  [ ! -s "$scratch/$page.err" ] || { cat "$scratch/$page.err" >&2; fail "man $page warns"; }
  grep -q "$version" "$scratch/$page.txt" || fail "the manual page of $page is not of $version"
done

# The example host's one record: the R&R of the chosen item at 2.5 hours.
check_host() {
  local out=$1
  if ! grep -qx "Records: 1" "$out" ||
    ! grep -q ' R&R rrhour=2.5 rr_rate2=55 tag=1 DELITEM=False$' "$out"; then
    cat "$out" >&2
    fail "the example host did not write the expected record"
  fi
}
launcher=$(command -v ccache || true)

step "a host built with CMake against belvane-dev"
cmake -S "$here/examples/host" -B "$scratch/cmake-host" -G Ninja -DCMAKE_PREFIX_PATH="$usr" \
  ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher"} \
  -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DCMAKE_DISABLE_FIND_PACKAGE_PostgreSQL=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_SQLite3=ON >"$scratch/cmake.log" 2>&1 ||
  { cat "$scratch/cmake.log" >&2; fail "configuring the example host"; }
cmake --build "$scratch/cmake-host" >>"$scratch/cmake.log" 2>&1 ||
  { cat "$scratch/cmake.log" >&2; fail "building the example host with CMake"; }
"$scratch/cmake-host/belvane-example-host" "$catalogue" N20000 10011 >"$scratch/cmake-host.txt"
check_host "$scratch/cmake-host.txt"
cat "$scratch/cmake-host.txt"

step "a host built with pkg-config against belvane-dev"
export PKG_CONFIG_PATH=$usr/lib/pkgconfig
[ "$(pkg-config --modversion belvane)" = "$version" ] || fail "pkg-config gives another version"
# shellcheck disable=SC2046
${launcher:+$launcher} g++ -std=c++20 -o "$scratch/pc-host" "$here/examples/host/main.cpp" \
  $(pkg-config --cflags --libs belvane) || fail "building the example host with pkg-config"
"$scratch/pc-host" "$catalogue" N20000 10011 >"$scratch/pc-host.txt"
check_host "$scratch/pc-host.txt"
echo "the labour editor wrote its record"

step "belvane-quote --demo offscreen"
# The web engine refuses to start as root unless its sandbox is off.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
# The demo's tour opens the vehicle diagram: its pages are the unpacked
# package's, named by a machine-wide settings file of the scratch folder.
export BELVANE_MACHINE_SETTINGS=$scratch/machine.json BELVANE_USER_SETTINGS=$scratch/user.json
"$usr/bin/belvane" settings set --machine 'SOFTWARE\tessik\frmsplash' GraphicsPath \
  "$usr/share/belvane/graphics/" >/dev/null || fail "belvane settings set GraphicsPath"
QT_QPA_PLATFORM=offscreen HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config \
  "$usr/bin/belvane-quote" --demo --catalogue "$catalogue" --screenshots "$scratch/shots" \
  >"$scratch/demo.txt" 2>&1 || { cat "$scratch/demo.txt" >&2; fail "belvane-quote --demo"; }
ls "$scratch/shots"/*.png >/dev/null 2>&1 || fail "the demo saved no pictures"
echo "played; $(find "$scratch/shots" -name '*.png' | wc -l) pictures"
echo "check-packages: PASS ($version)"
