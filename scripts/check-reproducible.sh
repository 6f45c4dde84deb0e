#!/usr/bin/env bash
# check-reproducible.sh PACKAGE-FOLDER [CMAKE-FLAGS...]
# Builds the packages again from the same commit, cloned into another folder
# and built there with the same CMake flags, and compares them with those of
# PACKAGE-FOLDER byte for byte (every .deb and -dbgsym .ddeb). On a
# difference it says which files inside differ. PACKAGE-FOLDER must be made
# from the commit itself (its time is the packages' time).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
folder=$(realpath "${1:?package folder}")
shift
fail() { echo "check-reproducible: FAIL: $*" >&2; exit 1; }
[ -z "$(git -C "$here" status --porcelain --untracked-files=no)" ] ||
  echo "check-reproducible: the work tree has changes not committed; the clone builds the commit"
# The clone lies beside the tree, so that a compiler cache that names the
# files under its base folder relatively (ccache's base_dir) treats both
# builds alike.
work=$(mktemp -d "$(dirname "$here")/belvane-again.XXXXXX")
trap 'rm -rf "$work"' EXIT
git clone -q --no-local "$here" "$work/src"
git -C "$work/src" checkout -q "$(git -C "$here" rev-parse HEAD)"
echo "== a second build of $(git -C "$here" rev-parse --short HEAD) in $work/src/build-again"
make -C "$work/src" package BUILD=build-again CMAKE_FLAGS="$*" >"$work/build.log" 2>&1 ||
  { tail -30 "$work/build.log" >&2; fail "the second build"; }
status=0
for first in "$folder"/*.deb "$folder"/*.ddeb; do
  name=$(basename "$first")
  again=$work/src/build-again/packages/$name
  [ -f "$again" ] || fail "the second build made no $name"
  if ! cmp -s "$first" "$again"; then
    status=1
    echo "differs: $name" >&2
    mkdir -p "$work/a" "$work/b"
    rm -rf "$work/a"/* "$work/b"/*
    dpkg-deb -R "$first" "$work/a" && dpkg-deb -R "$again" "$work/b"
    diff -rq "$work/a" "$work/b" >&2 || true
  fi
done
[ "$status" -eq 0 ] || fail "the packages of the same commit differ (above)"
echo "check-reproducible: PASS ($(ls "$folder"/*.deb "$folder"/*.ddeb | wc -l) packages identical)"
