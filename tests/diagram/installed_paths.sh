#!/usr/bin/env bash
# An installed program never reads from the build folder it was made in: no
# path of the build machine is in the programs (their debug information
# aside, which the packages strip), and a copy of the tool outside the build
# tree takes the system's places while the build tree's own takes the tree's.
#   installed_paths.sh BUILD_DIR PROGRAM...   (works in a folder of /tmp,
#   outside any build tree, as an installed program lies)
set -euo pipefail
build=$(realpath "${1:?build folder}")
shift
work=$(mktemp -d /tmp/belvane-installed.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/usr/bin"
fail() { echo "installed_paths: $*" >&2; exit 1; }
for program in "$@"; do
  name=$(basename "$program")
  objcopy --strip-debug "$program" "$work/usr/bin/$name"
  if strings "$work/usr/bin/$name" | grep -F "$build"; then
    fail "$name holds the build folder $build"
  fi
done
# The shared libraries the programs link, as installed beside them.
mkdir -p "$work/usr/lib"
for library in "$build"/libbelvane*.so.*.*; do
  name=$(basename "$library")
  objcopy --strip-debug "$library" "$work/usr/lib/$name"
  strings "$work/usr/lib/$name" | grep -F "$build" && fail "$name holds the build folder $build"
  ln -s "$name" "$work/usr/lib/${name%.*.*}"
done
export LD_LIBRARY_PATH=$work/usr/lib
cli="$work/usr/bin/belvane"
[ -x "$cli" ] || fail "the belvane tool is not among the programs"
"$1" settings --help | grep -qF "$build/settings/machine.json" ||
  fail "run from the build tree, the tool does not take the tree's settings"
said=$(HOME="$work/home" XDG_CONFIG_HOME= "$cli" settings --help)
grep -qF "/etc/belvane/settings.json" <<<"$said" || fail "installed, the tool does not say /etc/belvane: $said"
! grep -qF "$build/settings" <<<"$said" || fail "installed, the tool takes the build tree's settings: $said"
echo "installed_paths: no build folder in $*; the installed tool takes the system's places"
