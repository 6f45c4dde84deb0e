#!/usr/bin/env bash
# check-packages.sh [PACKAGE-FOLDER]   (default: build/packages)
# Checks the Debian packages that `make package` made, as a shop, a Debian
# administrator and a host developer get them: lintian finds nothing; the
# package split, the libraries' shlibs and trigger, no maintainer script
# but belvane-common's purge; the DEP-5 copyright naming every licence; and,
# unpacked into a scratch folder (dpkg -x, nothing installed here): every
# ELF file hardened (hardening-check) with its debug file in a -dbgsym
# package, no path of the build machine in any file, the AppStream metainfo
# and desktop entry valid, the PNG icons in every hicolor size, the manual
# pages clean under man and mandoc, the tool's version and help, the example
# host of belvane-dev built with CMake and with pkg-config, and Belvane
# Quote refusing to start without a display and playing its tour offscreen.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
folder=$(realpath "${1:-build/packages}")
build=$(dirname "$folder")

fail() { echo "check-packages: FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
version=$(dpkg-deb -f "$folder"/libbelvane1_*_"$arch".deb Version)
declare -A archOf=([libbelvane1]=$arch [libbelvane-qt1]=$arch [belvane-common]=all [belvane]=$arch
  [belvane-quote]=$arch [belvane-dev]=$arch [belvane-doc]=all)
withElf=(libbelvane1 libbelvane-qt1 belvane belvane-quote)

step "the packages"
shopt -s nullglob
debs=("$folder"/*.deb)
[ ${#debs[@]} -eq ${#archOf[@]} ] || fail "expected ${#archOf[@]} packages in $folder, found ${#debs[@]}"
maintainer=""
for p in "${!archOf[@]}"; do
  deb=$folder/${p}_${version}_${archOf[$p]}.deb
  [ -f "$deb" ] || fail "no $p $version (${archOf[$p]}) in $folder"
  [ "$(dpkg-deb -f "$deb" Homepage)" != "" ] || fail "$p has no Homepage"
  m=$(dpkg-deb -f "$deb" Maintainer)
  [ -z "$maintainer" ] || [ "$m" = "$maintainer" ] || fail "$p has another Maintainer: $m"
  maintainer=$m
  scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' |
    grep -Ex 'preinst|postinst|prerm|postrm|config' | tr '\n' ' ' || true)
  if [ "$p" = belvane-common ]; then
    [ "$scripts" = "postrm " ] || fail "belvane-common's maintainer scripts are '$scripts'"
    dpkg-deb -I "$deb" postrm | grep -q 'purge' || fail "belvane-common's postrm does not purge"
  else
    [ -z "$scripts" ] || fail "$p has maintainer scripts: $scripts"
  fi
done
for p in "${withElf[@]}"; do
  [ -f "$folder/${p}-dbgsym_${version}_${arch}.ddeb" ] || fail "no ${p}-dbgsym package"
done
for p in libbelvane1 libbelvane-qt1; do
  deb=$folder/${p}_${version}_${arch}.deb
  dpkg-deb -I "$deb" shlibs | grep -q " $p (>= $version)" || fail "$p has no shlibs"
  [ "$(dpkg-deb -I "$deb" triggers)" = "activate-noawait ldconfig" ] || fail "$p lacks the ldconfig trigger"
  [ "$(dpkg-deb -f "$deb" Section)" = libs ] || fail "$p is not in section libs"
done
# The programs link the shared libraries rather than carrying copies of them.
dpkg-deb -f "$folder/belvane_${version}_${arch}.deb" Depends | grep -qw libbelvane1 ||
  fail "belvane does not depend on libbelvane1"
dpkg-deb -f "$folder/belvane-quote_${version}_${arch}.deb" Depends | grep -qw libbelvane-qt1 ||
  fail "belvane-quote does not depend on libbelvane-qt1"
dpkg-deb -f "$folder/belvane-quote_${version}_${arch}.deb" Depends | grep -qw libqt6svg6 ||
  fail "belvane-quote does not depend on the SVG loader (libqt6svg6)"

scratch=$(mktemp -d /tmp/belvane-packages.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

step "lintian"
# Lintian's note that it runs as root is expected: every machine of this
# project does. Any error or warning fails.
status=0
lintian --tag-display-limit 0 "${debs[@]}" >"$scratch/lintian.txt" 2>&1 || status=$?
cat "$scratch/lintian.txt"
[ "$status" -eq 0 ] || fail "lintian reported errors (status $status)"
! grep -q '^[EW]:' "$scratch/lintian.txt" || fail "lintian reported errors or warnings"
echo "lintian: no error, no warning"

step "dpkg -x"
root=$scratch/root
mkdir -p "$scratch/control"
for deb in "${debs[@]}" "$folder"/*.ddeb; do
  dpkg -x "$deb" "$root"
  dpkg-deb -e "$deb" "$scratch/control/$(basename "$deb")"
  dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$scratch/$(dpkg-deb -f "$deb" Package).files"
done
usr=$root/usr
lib=$usr/lib/$triplet
grep -qx "/usr/lib/$triplet/libbelvane.so.1" "$scratch/libbelvane1.files" || fail "libbelvane1 lacks libbelvane.so.1 in /usr/lib/$triplet"
grep -qx "/usr/lib/$triplet/libbelvane_qt.so.1" "$scratch/libbelvane-qt1.files" || fail "libbelvane-qt1 lacks libbelvane_qt.so.1"
grep -qx "/usr/lib/$triplet/libbelvane.so" "$scratch/belvane-dev.files" || fail "belvane-dev lacks the link libbelvane.so"
grep -qx "/usr/lib/$triplet/pkgconfig/belvane.pc" "$scratch/belvane-dev.files" || fail "belvane-dev lacks belvane.pc"
grep -qx "/usr/lib/$triplet/cmake/Belvane/BelvaneConfig.cmake" "$scratch/belvane-dev.files" || fail "belvane-dev lacks the CMake package"
grep -qx "/usr/share/doc/belvane-dev/examples/host/main.cpp" "$scratch/belvane-dev.files" || fail "belvane-dev lacks the example host"
grep -qx "/usr/share/doc/belvane-doc/api/index.html" "$scratch/belvane-doc.files" || fail "belvane-doc lacks the API reference"
grep -qx "/usr/share/doc-base/belvane-doc.belvane-api" "$scratch/belvane-doc.files" || fail "belvane-doc lacks its doc-base entry"
grep -qx "/usr/share/belvane/sample-catalogue.db" "$scratch/belvane-common.files" || fail "belvane-common lacks the sample catalogue"
if cat "$scratch"/*.files | grep -E "^/usr/lib/[^/]*\.so|^/usr/lib/pkgconfig|^/usr/lib/cmake"; then
  fail "files in /usr/lib rather than /usr/lib/$triplet (above)"
fi

step "copyright (DEP-5)"
for p in "${!archOf[@]}"; do
  cmp -s "$root/usr/share/doc/$p/copyright" "$build/packaging/copyright" || fail "$p has another copyright file"
done
copyright=$build/packaging/copyright
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable (no DEP-5 Format line)"
# Every licence a Files paragraph names has its text in a License paragraph.
named=$(sed -n '/^Files:/,/^$/ s/^License: //p' "$copyright" | sed 's/ and /\n/g' | sort -u)
for l in $named; do
  grep -q "^License: $l\$" <(awk '/^Files:/ { f = 1 } /^$/ { f = 0 } !f' "$copyright") ||
    fail "the licence $l has no License paragraph"
done
for l in BSD-3-clause Expat Belvane; do grep -qx "$l" <<<"$named" || fail "the copyright names no $l"; done
for what in CLI11 nlohmann/json jQuery "usr/share/belvane/graphics" "sample-catalogue.db"; do
  grep -qF "$what" "$copyright" || fail "the copyright does not name $what"
done

step "the programs link libbelvane"
for program in belvane belvane-quote; do
  needed=$(readelf -d "$usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  grep -qx libbelvane.so.1 <<<"$needed" || fail "$program is not linked against libbelvane.so.1"
  # A static copy would define the component's symbols in the program.
  imports=$(nm -DC --undefined-only "$usr/bin/$program")
  grep -q "belvane::data::" <<<"$imports" || fail "$program carries its own copy of the data layer"
done
readelf -d "$usr/bin/belvane-quote" | grep -q 'NEEDED.*\[libbelvane_qt.so.1\]' ||
  fail "belvane-quote is not linked against libbelvane_qt.so.1"
echo "belvane and belvane-quote link libbelvane.so.1"

step "hardening and debug files"
for f in "$usr"/bin/* "$lib"/*.so.*.*; do
  [ -L "$f" ] && continue
  # Control-flow protection is not among Debian 12's build flags (dpkg-buildflags).
  # The programs are thin now that their code is in libbelvane: the few libc
  # calls left in them (memcpy of a known size and the like) are ones the
  # compiler proves safe, so hardening-check finds no fortified call to see
  # there although they are built with _FORTIFY_SOURCE, as the libraries are,
  # which are checked for it.
  fortify=()
  [[ $f == "$usr"/bin/* ]] && fortify=(--nofortify)
  hardening-check --quiet --nocfprotection "${fortify[@]}" "$f" ||
    { hardening-check "$f"; fail "$f is not hardened"; }
  id=$(readelf -n "$f" | sed -n 's/^ *Build ID: //p')
  debug=$usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  [ -f "$debug" ] || fail "no debug file for $(basename "$f") (build id $id)"
  # (Whole outputs read: grep -q would end readelf early, and pipefail with it.)
  sections=$(readelf -S "$debug" 2>/dev/null)
  grep -q '\.debug_info' <<<"$sections" || fail "$debug holds no debug information"
  sections=$(readelf -S "$f" 2>/dev/null)
  ! grep -q '\.debug_info' <<<"$sections" || fail "$(basename "$f") is not stripped"
done
echo "every program and library hardened, with its debug file in a -dbgsym package"

step "no path of the build machine"
# The installed files and the packages' control files (md5sums included).
for path in "$here" "$(realpath "$build")"; do
  if grep -rlF "$path" "$root" "$scratch/control"; then fail "files hold the path $path (above)"; fi
done
echo "no file names $here or $(realpath "$build")"

step "AppStream and the desktop entry"
id=example.tarnwick.BelvaneQuote
metainfo=$usr/share/metainfo/$id.metainfo.xml
desktop=$usr/share/applications/$id.desktop
[ -f "$metainfo" ] && [ -f "$desktop" ] || fail "no metainfo or desktop entry named $id"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate $metainfo"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
ls "$usr"/share/applications | grep -vx "$id.desktop" && fail "another desktop entry"
for size in 16 22 24 32 48 64 128 256; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/belvane-quote.png
  file "$png" | grep -q "PNG image data, $size x $size" || fail "no ${size}x${size} PNG icon"
done
[ -f "$usr/share/icons/hicolor/scalable/apps/belvane-quote.svg" ] || fail "no SVG icon"

step "manual pages"
for page in belvane belvane-quote; do
  file=$usr/share/man/man1/$page.1.gz
  [ -f "$file" ] || fail "no manual page for $page"
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" >"$scratch/$page.txt" \
    2>"$scratch/$page.err" || fail "man $page failed"
  [ ! -s "$scratch/$page.err" ] || { cat "$scratch/$page.err" >&2; fail "man $page warns"; }
  zcat "$file" | mandoc -T lint -W warning >&2 || fail "mandoc -T lint finds faults in $page(1)"
  grep -q "$version" "$scratch/$page.txt" || fail "the manual page of $page is not of $version"
done

export LD_LIBRARY_PATH=$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
catalogue=$usr/share/belvane/sample-catalogue.db
step "belvane --version and --help"
got=$("$usr/bin/belvane" --version)
[ "$got" = "belvane $version" ] || fail "belvane --version gave '$got', the package is $version"
help=$("$usr/bin/belvane" --help)
! grep -qi "session" <<<"$help" || fail "belvane --help names sessions, which it has no command for"
for sub in $(sed -n '/^Subcommands:/,/^$/ s/^  \([a-z][a-z-]*\) .*/\1/p' <<<"$help"); do
  "$usr/bin/belvane" "$sub" --help >/dev/null || fail "belvane $sub --help"
done
echo "$got"

# The example host's one record: the R&R of the chosen item at 2.5 hours.
check_host() {
  if ! grep -qx "Records: 1" "$1" || ! grep -q ' R&R rrhour=2.5 rr_rate2=55 tag=1 DELITEM=False$' "$1"; then
    cat "$1" >&2
    fail "the example host did not write the expected record"
  fi
}
launcher=$(command -v ccache || true)
example=$usr/share/doc/belvane-dev/examples/host

step "the example host of belvane-dev built with CMake"
cmake -S "$example" -B "$scratch/cmake-host" -G Ninja -DCMAKE_PREFIX_PATH="$usr" \
  ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher"} \
  -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DCMAKE_DISABLE_FIND_PACKAGE_PostgreSQL=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_SQLite3=ON >"$scratch/cmake.log" 2>&1 ||
  { cat "$scratch/cmake.log" >&2; fail "configuring the example host"; }
cmake --build "$scratch/cmake-host" >>"$scratch/cmake.log" 2>&1 ||
  { cat "$scratch/cmake.log" >&2; fail "building the example host with CMake"; }
"$scratch/cmake-host/belvane-example-host" "$catalogue" N20000 10011 >"$scratch/cmake-host.txt"
check_host "$scratch/cmake-host.txt"
cat "$scratch/cmake-host.txt"

step "the example host built with pkg-config"
export PKG_CONFIG_PATH=$lib/pkgconfig
[ "$(pkg-config --modversion belvane)" = "$version" ] || fail "pkg-config gives another version"
# shellcheck disable=SC2046
${launcher:+$launcher} g++ -std=c++20 -o "$scratch/pc-host" "$example/main.cpp" \
  $(pkg-config --cflags --libs belvane) || fail "building the example host with pkg-config"
"$scratch/pc-host" "$catalogue" N20000 10011 >"$scratch/pc-host.txt"
check_host "$scratch/pc-host.txt"
echo "the labour editor wrote its record"

step "a Qt host with pkg-config belvane-qt, compiled as Debian's g++ does by default"
# The guide's section 10: the Qt runtime installed on the QApplication's
# thread. Qt's headers refuse code that is not position-independent; the
# compiler's default (PIE) is enough, with no -fPIC.
cat >"$scratch/qt-host.cpp" <<'EOF'
#include <belvane/belvane.hpp>
#include <belvane/qt/qt_runtime.hpp>
#include <QApplication>
using namespace belvane;
int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  qt::QtRuntime runtime;
  forms::ScopedRuntime use(runtime);
  return 0;
}
EOF
# shellcheck disable=SC2046
${launcher:+$launcher} g++ -std=c++20 -o "$scratch/qt-host" "$scratch/qt-host.cpp" \
  $(pkg-config --cflags --libs belvane-qt) || fail "building a Qt host with pkg-config belvane-qt"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$scratch "$scratch/qt-host" || fail "the Qt host"
echo "built and run"

step "the /opt route of the host guide: installed from the tree, found by the run path"
# The tree is configured for /usr: its libraries go to the multiarch folder
# under any prefix given at install time.
opt=$scratch/opt
cmake --install "$build" --prefix "$opt" >"$scratch/opt.log" 2>&1 ||
  { cat "$scratch/opt.log" >&2; fail "cmake --install --prefix"; }
optlib=$opt/$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -f "$optlib/libbelvane.so.1" ] || fail "cmake --install put no libbelvane.so.1 in $optlib"
cmake -S "$example" -B "$scratch/opt-host" -G Ninja -DCMAKE_PREFIX_PATH="$opt" \
  ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher"} \
  -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON >>"$scratch/opt.log" 2>&1 &&
  cmake --build "$scratch/opt-host" >>"$scratch/opt.log" 2>&1 ||
  { cat "$scratch/opt.log" >&2; fail "the example host with CMAKE_PREFIX_PATH=$opt"; }
# shellcheck disable=SC2046
PKG_CONFIG_PATH=$optlib/pkgconfig ${launcher:+$launcher} g++ -std=c++20 -o "$scratch/opt-pc-host" \
  "$example/main.cpp" $(PKG_CONFIG_PATH=$optlib/pkgconfig pkg-config --cflags --libs belvane) \
  -Wl,-rpath,"$optlib" || fail "the example host with pkg-config from $opt"
for host in "$scratch/opt-host/belvane-example-host" "$scratch/opt-pc-host"; do
  found=$(env -u LD_LIBRARY_PATH ldd "$host")
  grep -q "libbelvane.so.1 => $optlib/" <<<"$found" ||
    fail "$host does not find libbelvane.so.1 in $optlib by its run path"
  env -u LD_LIBRARY_PATH "$host" "$catalogue" N20000 10011 >"$scratch/opt-host.txt"
  check_host "$scratch/opt-host.txt"
done
echo "built with CMake and with pkg-config against $opt, and run without LD_LIBRARY_PATH"

step "belvane-quote without a display, and its tour offscreen"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$usr/bin/belvane-quote" \
  >"$scratch/nodisplay.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] && grep -q "needs a display" "$scratch/nodisplay.txt" ||
  { cat "$scratch/nodisplay.txt" >&2; fail "without a display belvane-quote exited $status"; }
# The tour opens the vehicle diagram: its pages are the unpacked package's,
# named by a machine-wide settings file of the scratch folder.
export BELVANE_MACHINE_SETTINGS=$scratch/machine.json BELVANE_USER_SETTINGS=$scratch/user.json
"$usr/bin/belvane" settings set --machine 'SOFTWARE\tessik\frmsplash' GraphicsPath \
  "$usr/share/belvane/graphics/" >/dev/null || fail "belvane settings set GraphicsPath"
QT_QPA_PLATFORM=offscreen HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config \
  "$usr/bin/belvane-quote" --demo --catalogue "$catalogue" --screenshots "$scratch/shots" \
  >"$scratch/demo.txt" 2>&1 || { cat "$scratch/demo.txt" >&2; fail "belvane-quote --demo"; }
ls "$scratch/shots"/*.png >/dev/null 2>&1 || fail "the demo saved no pictures"
echo "played; $(find "$scratch/shots" -name '*.png' | wc -l) pictures"
echo "check-packages: PASS ($version)"
