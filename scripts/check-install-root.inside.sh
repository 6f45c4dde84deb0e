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

step "the compiler, make, CMake and pkgconf the guide installs, and an estimator's account"
"${apt[@]}" update >/dev/null
"${apt[@]}" install g++ make cmake pkgconf >/tmp/tools.log 2>&1 || { tail -20 /tmp/tools.log; fail "tools"; }
useradd --create-home estimator
snapshot >/tmp/before.txt

step "apt-get install the packages (the guide's section 1)"
cd /debs
"${apt[@]}" install ./*.deb >/tmp/install.log 2>&1 || { tail -30 /tmp/install.log; fail "install"; }
packages=$(for d in /debs/*.deb; do dpkg-deb -f "$d" Package; done | tr '\n' ' ')
for p in $packages; do
  [ "$(dpkg-query -W -f='${Status} ${Version}' "$p")" = "install ok installed $version" ] ||
    fail "$p is not installed at $version"
done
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

step "the tour offscreen, as root and as a user"
cd /tmp
belvane-quote --demo --screenshots /tmp/root-shots >/tmp/demo-root.txt 2>&1 ||
  { tail -20 /tmp/demo-root.txt; fail "the tour as root"; }
runuser -u estimator -- env HOME=/home/estimator QT_QPA_PLATFORM=offscreen \
  belvane-quote --demo --screenshots /home/estimator/shots >/tmp/demo-user.txt 2>&1 ||
  { tail -20 /tmp/demo-user.txt; fail "the tour as a user"; }
ls /home/estimator/shots/*.png >/dev/null || fail "the user's tour saved no pictures"
rm -rf /home/estimator/shots /home/estimator/.local /home/estimator/.config /home/estimator/.cache
rm -rf /root/.local /root/.config /root/.cache

step "the host guide: the example host with CMake and with pkg-config"
work=$(mktemp -d)
cd "$work"
cp -r /usr/share/doc/belvane-dev/examples/host example-host
cmake -S example-host -B build-host >/tmp/host.log 2>&1 || { cat /tmp/host.log; fail "cmake -S example-host"; }
cmake --build build-host >>/tmp/host.log 2>&1 || { cat /tmp/host.log; fail "cmake --build build-host"; }
build-host/belvane-example-host /usr/share/belvane/sample-catalogue.db N20000 10011 >cmake.txt
g++ -std=c++20 -o belvane-example-host example-host/main.cpp $(pkg-config --cflags --libs belvane)
./belvane-example-host /usr/share/belvane/sample-catalogue.db N20000 10011 >pc.txt
for out in cmake.txt pc.txt; do
  grep -qx "Records: 1" $out && grep -q ' R&R rrhour=2.5 rr_rate2=55 tag=1 DELITEM=False$' $out ||
    { cat $out; fail "the example host ($out) did not write its record"; }
done
cat pc.txt
cd / && rm -rf "$work"

step "machine-wide settings, as the guide sets them"
belvane settings set 'SOFTWARE\tessik\frmsplash' GraphicsPath /usr/share/belvane/graphics/ >/dev/null
[ -f /etc/belvane/settings.json ] || fail "no /etc/belvane/settings.json"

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
