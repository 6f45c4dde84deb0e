#!/usr/bin/env bash
# check-install-root.sh [PACKAGE-FOLDER]   (default: build/packages)
# check-install-root.sh --base-only           (only the cached bare root)
# Installs the Debian packages that `make package` made into a clean Debian
# 12 root (debootstrap from the package mirror, in a scratch folder) as the
# host guide installed by belvane-dev says, and there: plays Belvane Quote's
# tour offscreen and under Xvfb, as root and as a user; runs the guide's
# shell blocks as written and compares what they print with what it shows
# (the example host built with CMake and with pkg-config, the settings), and
# builds its quote store snippet on a new store; removes the
# packages (none is left as "rc" but belvane-common, whose purge removes
# the machine-wide settings), purges them with the packages they pulled in
# and checks that the root holds what it held before, file for file.
#
# The bare root and the packages downloaded into it are kept between runs
# in $BELVANE_ROOT_CACHE (default /var/cache/belvane-ci), outside any clone:
# a run with a warm cache downloads nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
baseOnly=false
if [ "${1:-}" = --base-only ]; then baseOnly=true; else folder=$(realpath "${1:-build/packages}"); fi
cache=${BELVANE_ROOT_CACHE:-/var/cache/belvane-ci}
mirror=${BELVANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
suite=bookworm

fail() { echo "check-install-root: FAIL: $*" >&2; exit 1; }
step() { echo "== $* ($(date -u +%T))"; }
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot)"
mkdir -p "$cache/archives/partial"
base=$cache/$suite-minbase.tar
if [ ! -f "$base" ]; then
  step "debootstrap $suite (once; kept in $base)"
  fresh=$(mktemp -d /tmp/belvane-debootstrap.XXXXXX)
  debootstrap --variant=minbase --cache-dir="$cache/archives" "$suite" "$fresh" "$mirror" \
    >"$cache/debootstrap.log" 2>&1 || { tail -20 "$cache/debootstrap.log" >&2; fail "debootstrap"; }
  tar -C "$fresh" -cf "$base.tmp" . && mv "$base.tmp" "$base"
  rm -rf "$fresh"
fi
$baseOnly && exit 0
version=$(dpkg-deb -f "$folder"/libbelvane1_*.deb Version)

root=$(mktemp -d /tmp/belvane-root.XXXXXX)
trap 'rm -rf --one-file-system "$root"' EXIT
step "a clean root from $base"
tar -C "$root" -xf "$base"
chmod 755 "$root" # the root's top folder, made by mktemp: every user enters it
mkdir -p "$root/debs"
cp "$folder"/*.deb "$root/debs/"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$here/scripts/check-install-root.inside.sh" "$root/check.sh"

# The mounts live in a mount namespace of their own, so they go when it ends.
step "inside the root"
unshare --mount --propagation private bash -c '
  set -e
  root=$1 cache=$2
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs tmpfs "$root/dev/shm"
  mount --bind "$cache/archives" "$root/var/cache/apt/archives"
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive bash /check.sh "$3"
' _ "$root" "$cache" "$version" || fail "the packages in a clean root"
echo "check-install-root: PASS ($version)"
