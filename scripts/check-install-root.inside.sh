#!/usr/bin/env bash
# Run by check-install-root.sh inside the clean root, as root, with the
# packages in /debs. Follows the host guide from the installed packages.
set -euo pipefail
# shellcheck disable=SC2046,SC2086 # the guide's commands, and package names, split as written
version=$1
fail() { echo "in the root: FAIL: $*" >&2; exit 1; }
step() { echo "-- $* ($(date -u +%T))"; }
apt=(apt-get -y -q -o Dpkg::Use-Pty=0 -o APT::Sandbox::User=root -o APT::Keep-Downloaded-Packages=true --no-install-recommends)

# Everything the root holds, but what changes with any apt run or program
# start (logs, apt's lists and caches, dpkg's backups, the linker's cache).
snapshot() {
  find / -xdev \( -path /proc -o -path /dev -o -path /tmp -o -path /var/log -o -path /var/cache \
    -o -path /var/lib/apt -o -path /debs -o -path /check.sh -o -path /var/lib/dpkg \
    -o -path /etc/ld.so.cache -o -path /root/.cache -o -path /var/tmp \) -prune -o -print | sort
}

step "the compiler, make, CMake and pkgconf the guide installs, Xvfb, and an estimator's account"
"${apt[@]}" update >/dev/null
"${apt[@]}" install g++ make cmake pkgconf xvfb xauth >/tmp/tools.log 2>&1 || { tail -20 /tmp/tools.log; fail "tools"; }
useradd --create-home estimator
snapshot >/tmp/before.txt

guide=/usr/share/doc/belvane-dev/host-guide.md
blocks=/tmp/guide
step "apt-get install as the host guide's section 1 says, then the other packages"
# The guide's fenced blocks, one file each in order (NN.sh, NN.cpp, ...;
# a block with no language, NN.out, shows what the commands before it print).
# Its first shell block installs the packages from the folder they are in,
# answered yes as at a terminal.
dpkg-deb --fsys-tarfile /debs/belvane-dev_*.deb | tar -xOf - ".$guide" >/tmp/host-guide.md
mkdir -p $blocks
awk -v dir=$blocks '
  /^```/ { if (out != "") { close(out); out = ""; next }
           lang = substr($0, 4); if (lang == "") lang = "out"
           out = sprintf("%s/%02d.%s", dir, ++n, lang); printf "" >out; next }
  out != "" { print >out }' /tmp/host-guide.md
shells=("$blocks"/*.sh)
[ ${#shells[@]} -ge 4 ] || fail "the host guide has ${#shells[@]} shell blocks (install, CMake, pkg-config, settings)"
grep -q '^apt-get install ./' "${shells[0]}" || fail "the guide's first shell block is not the install"
echo 'APT::Get::Assume-Yes "true"; APT::Sandbox::User "root"; APT::Keep-Downloaded-Packages "true";
      Dpkg::Use-Pty "0"; APT::Install-Recommends "false";' >/tmp/apt.conf
cd /debs
APT_CONFIG=/tmp/apt.conf bash -e "${shells[0]}" >/tmp/install.log 2>&1 ||
  { tail -30 /tmp/install.log; fail "the guide's install: $(cat "${shells[0]}")"; }
"${apt[@]}" install ./*.deb >>/tmp/install.log 2>&1 || { tail -30 /tmp/install.log; fail "install"; }
packages=$(for d in /debs/*.deb; do dpkg-deb -f "$d" Package; done | tr '\n' ' ')
for p in $packages; do
  [ "$(dpkg-query -W -f='${Status} ${Version}' "$p")" = "install ok installed $version" ] ||
    fail "$p is not installed at $version"
done
cmp -s /tmp/host-guide.md $guide || fail "the installed guide is not the one in belvane-dev"
[ "$(belvane --version)" = "belvane $version" ] || fail "belvane --version"
ldd /usr/bin/belvane-quote | grep -q "not found" && fail "belvane-quote misses a library"
ldd /usr/lib/x86_64-linux-gnu/libbelvane_qt.so.1 | grep -q "not found" && fail "libbelvane_qt misses a library"

step "belvane-quote without a display"
set +e
said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM belvane-quote 2>&1)
status=$?
set -e
[ $status -eq 1 ] || fail "without a display belvane-quote exited with $status: $said"
grep -q "needs a display" <<<"$said" || fail "without a display belvane-quote said: $said"

step "the tour offscreen and under Xvfb, as root and as a user"
cd /tmp
belvane-quote --demo --screenshots /tmp/root-shots >/tmp/demo-root.txt 2>&1 ||
  { tail -20 /tmp/demo-root.txt; fail "the tour as root"; }
runuser -u estimator -- env HOME=/home/estimator QT_QPA_PLATFORM=offscreen \
  belvane-quote --demo --screenshots /home/estimator/shots >/tmp/demo-user.txt 2>&1 ||
  { tail -20 /tmp/demo-user.txt; fail "the tour as a user"; }
ls /home/estimator/shots/*.png >/dev/null || fail "the user's tour saved no pictures"
# On an X server too: the xcb platform plugin and all it loads come with the
# packages. The server listens only on its socket in the root's /tmp (the
# abstract one would be shared with the machine's own displays).
runuser -u estimator -- env HOME=/home/estimator xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten local" \
  belvane-quote --demo --screenshots /home/estimator/x-shots >/tmp/demo-x.txt 2>&1 ||
  { tail -20 /tmp/demo-x.txt; fail "the tour as a user under Xvfb"; }
ls /home/estimator/x-shots/*.png >/dev/null || fail "the tour under Xvfb saved no pictures"
xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten local" \
  belvane-quote --demo --screenshots /tmp/root-x-shots >/tmp/demo-root-x.txt 2>&1 ||
  { tail -20 /tmp/demo-root-x.txt; fail "the tour as root under Xvfb"; }
ls /tmp/root-x-shots/*.png >/dev/null || fail "the tour as root under Xvfb saved no pictures"
rm -rf /home/estimator/shots /home/estimator/x-shots /home/estimator/.local /home/estimator/.config /home/estimator/.cache
rm -rf /root/.local /root/.config /root/.cache

step "the host guide's other commands, as written, and what they print"
# Every shell block after the install runs in one folder, in order; a shown
# output is the last lines of what each block since the last shown one printed.
work=$(mktemp -d)
pending=()
for b in $blocks/*; do
  case $b in
  "${shells[0]}") ;;
  *.sh)
    echo "\$ $(paste -sd ';' "$b")"
    (cd "$work" && bash -e "$b") >"$b.stdout" 2>"$b.stderr" ||
      { cat "$b.stdout" "$b.stderr"; fail "the guide's commands: $(cat "$b")"; }
    pending+=("$b") ;;
  *.out)
    for p in "${pending[@]}"; do
      tail -n "$(wc -l <"$b")" "$p.stdout" | diff -u "$b" - ||
        fail "the guide shows (above) what $(basename "$p") does not print"
    done
    [ ${#pending[@]} -gt 0 ] && cat "$b"
    pending=() ;;
  *.cmake)
    # The example's CMakeLists.txt as the guide shows it (its comments aside).
    code() { sed 's/ *#.*//' "$1" | grep .; }
    diff <(code "$b") <(code /usr/share/doc/belvane-dev/examples/host/CMakeLists.txt) ||
      fail "the guide's CMakeLists.txt is not the example's (above)" ;;
  *.cpp)
    # The quote store's snippet, with a line added where the editor runs, on
    # a store that does not exist yet.
    grep -q 'data::QuoteStore store(' "$b" || continue
    mkdir "$work/store" && cd "$work/store"
    { echo '#include <belvane/belvane.hpp>'
      echo '#include <iostream>'
      echo 'using namespace belvane;'
      echo 'int main() {'
      echo '  const std::string bodyId = "10011", schedId = "N20000";'
      sed 's|^// \.\.\. ShowLabourForm.*|items->AddNew(); items->Collect("itemno", "L010"); items->Collect("Category", "R\&R"); items->Collect("rrhour", 2.5); items->Update();|' "$b"
      echo '  std::cout << store.LoadItems("Q1001", data::ItemKind::Labour)->RecordCount() << "\n";'
      echo '}'; } >snippet.cpp
    # shellcheck disable=SC2046
    g++ -std=c++20 -o snippet snippet.cpp $(pkg-config --cflags --libs belvane) >build.log 2>&1 ||
      { cat build.log snippet.cpp; fail "the guide's quote store snippet does not build"; }
    [ "$(./snippet 2>&1)" = 1 ] || { ./snippet || true; fail "the guide's quote store snippet on a fresh store"; }
    echo "the quote store snippet stored its line in a new store"
    cd / ;;
  esac
done
[ ${#pending[@]} -eq 0 ] || echo "(no output shown for $(basename -a "${pending[@]}" | tr '\n' ' '))"
cd / && rm -rf "$work"
[ -f /etc/belvane/settings.json ] || fail "the guide's settings set made no /etc/belvane/settings.json"

step "apt-get remove, then purge"
"${apt[@]}" remove $packages >/tmp/remove.log 2>&1 || { tail -20 /tmp/remove.log; fail "remove"; }
left=$(dpkg -l | awk '$1 == "rc" { print $2 }' | tr '\n' ' ')
[ "$left" = "belvane-common " ] || fail "after remove, left as rc: '$left' (only belvane-common keeps settings)"
[ -f /etc/belvane/settings.json ] || fail "remove took the machine-wide settings"
# Removed packages installed from files are known to apt no more: belvane-common
# is purged by name, then what the packages pulled in goes with autoremove.
{ "${apt[@]}" purge belvane-common && "${apt[@]}" autoremove --purge; } >/tmp/purge.log 2>&1 ||
  { tail -20 /tmp/purge.log; fail "purge"; }
dpkg -l | awk '$1 != "ii" && $1 ~ /^[a-z][a-z]$/ { print }' | grep . && fail "packages left half-installed"
[ ! -e /etc/belvane ] || fail "/etc/belvane is left after purge"
# Qt WebEngine, run as root, makes an empty /usr/lib/qt6/libexec/locales
# (mode 700, no package's) beside its QtWebEngineProcess; it is Qt's, and
# is the only thing allowed to stay.
rmdir /usr/lib/qt6/libexec/locales /usr/lib/qt6/libexec /usr/lib/qt6 2>/dev/null || true
snapshot >/tmp/after.txt
if ! diff /tmp/before.txt /tmp/after.txt >/tmp/left.txt; then
  cat /tmp/left.txt
  fail "the purge left the root different from before the install"
fi
echo "in the root: installed, ran, removed and purged; nothing left"
