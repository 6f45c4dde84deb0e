#!/usr/bin/env bash
# check-piuparts.sh [PACKAGE-FOLDER]   (default: build/packages)
# piuparts over the Debian packages that `make package` made, all of them
# together in a clean Debian 12 root: installed with what they depend on,
# removed and purged, and the root compared with what it held before (no
# file left, changed or taken away, no package left half-installed). The
# packages are not in the archive, so there is no upgrade to test.
#
# The root is made from the bare Debian 12 root that check-install-root.sh
# keeps in $BELVANE_ROOT_CACHE (default /var/cache/belvane-ci), debootstrapped
# once if missing; piuparts wants it gzipped, kept beside it. What the
# packages depend on is taken from the downloads check-install-root.sh keeps
# there (read only: copied into the root's apt cache after piuparts has
# recorded the root, and cleaned from it by piuparts before it compares).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
folder=$(realpath "${1:-build/packages}")
cache=${BELVANE_ROOT_CACHE:-/var/cache/belvane-ci}
mirror=${BELVANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
suite=bookworm

fail() { echo "check-piuparts: FAIL: $*" >&2; exit 1; }
step() { echo "== $* ($(date -u +%T))"; }
[ "$(id -u)" -eq 0 ] || fail "needs root (piuparts makes a chroot)"
command -v piuparts >/dev/null || fail "no piuparts (make deps installs it)"
version=$(dpkg-deb -f "$folder"/libbelvane1_*.deb Version)

base=$cache/$suite-minbase.tar
if [ ! -f "$base" ]; then
  step "no bare root in $cache: making it as check-install-root.sh does"
  BELVANE_ROOT_CACHE=$cache bash "$here/scripts/check-install-root.sh" --base-only
fi
tgz=$cache/$suite-piuparts.tgz
if [ ! -f "$tgz" ] || [ "$base" -nt "$tgz" ]; then
  step "gzipping the bare root for piuparts (once; kept in $tgz)"
  gzip -1 <"$base" >"$tgz.tmp" && mv "$tgz.tmp" "$tgz"
fi

log=$(mktemp /tmp/belvane-piuparts.XXXXXX.log)
scripts=$(mktemp -d /tmp/belvane-piuparts-scripts.XXXXXX)
trap 'rm -rf "$scripts"' EXIT
mkdir -p "$cache/archives"
cat >"$scripts/pre_install_belvane_downloads" <<EOF
#!/bin/sh
find "$cache/archives" -maxdepth 1 -name '*.deb' -exec cp -t /var/cache/apt/archives/ {} +
EOF
chmod +x "$scripts/pre_install_belvane_downloads"
step "piuparts: install, remove, purge"
# Only the .deb files: the -dbgsym packages hold nothing but debug files.
if ! piuparts --basetgz="$tgz" --distribution="$suite" --mirror="$mirror" \
  --no-upgrade-test --bindmount="$cache/archives" --scriptsdir="$scripts" \
  --log-file="$log" "$folder"/*.deb >/dev/null 2>&1; then
  grep -E '^[0-9m.]+s (ERROR|FAIL)|^  ' "$log" | tail -40 >&2
  fail "piuparts (its log: $log)"
fi
grep -q "PASS: All tests" "$log" || fail "piuparts said no PASS (its log: $log)"
rm -f "$log"
echo "check-piuparts: PASS ($version)"
