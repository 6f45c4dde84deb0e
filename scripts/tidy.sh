#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over every source file of src/
# and apps/ that a build folder compiles (its compile_commands.json; the Qt
# files need the folder's generated headers, so build it first). Any
# finding fails.
#
#   scripts/tidy.sh [BUILD] [JOBS]      (default: build, nproc)
#
# A file passes once for its text: BUILD/tidy-passed keeps a digest of each
# file that passed (with the digest of every header of src/ and apps/, of
# .clang-tidy and of its compile command), so a later run checks only the
# files whose digest changed. TIDY_ALL=1 checks every file.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
JOBS=${2:-$(nproc)}
TIDY=$(command -v clang-tidy-14 || command -v clang-tidy || true)
[ -n "$TIDY" ] || { echo "tidy: no clang-tidy (scripts/install-deps.sh installs it)" >&2; exit 1; }
[ -f "$BUILD/compile_commands.json" ] || { echo "tidy: no $BUILD/compile_commands.json" >&2; exit 1; }
PASSED=$BUILD/tidy-passed
[ "${TIDY_ALL:-0}" = 1 ] && rm -f "$PASSED"
touch "$PASSED"

# What every file's digest includes: the headers, the checks, the tool.
common=$( { find src apps -name '*.hpp' -print0 | sort -z | xargs -0 sha1sum
            sha1sum .clang-tidy; "$TIDY" --version; } | sha1sum | cut -c1-40)
todo=$(mktemp)
trap 'rm -rf "$todo" "$todo".d' EXIT
python3 - "$BUILD/compile_commands.json" "$common" "$PASSED" "$todo" <<'PY'
import hashlib, json, os, sys
commands, common, passed, todo = sys.argv[1:]
root = os.getcwd()
done = set(open(passed).read().split())
seen = set()
with open(todo, "w") as out:
    for c in json.load(open(commands)):
        path = os.path.realpath(os.path.join(c["directory"], c["file"]))
        rel = os.path.relpath(path, root)
        if rel.split("/")[0] not in ("src", "apps") or rel in seen:
            continue
        seen.add(rel)
        h = hashlib.sha1((common + c.get("command", " ".join(c.get("arguments", [])))).encode())
        h.update(open(path, "rb").read())
        digest = h.hexdigest()
        if digest not in done:
            out.write(f"{digest} {rel}\n")
PY
count=$(wc -l <"$todo")
echo "tidy: $count files to check with $($TIDY --version | sed -n 's/.*version /clang-tidy /p')"
[ "$count" -eq 0 ] && exit 0
# Each file alone, its findings in a log of its own; the header filter of
# .clang-tidy reports a header's findings with the file that includes it.
mkdir -p "$todo.d"
export TIDY BUILD
n=0
while read -r digest file; do
  n=$((n + 1))
  printf '%s\0%s\0' "$file" "$todo.d/$n"
done <"$todo" | xargs -0 -n 2 -P "$JOBS" sh -c '"$TIDY" -p "$BUILD" --quiet "$0" >"$1.log" 2>&1 || true'
n=0 bad=0
while read -r digest file; do
  n=$((n + 1))
  if grep -q "warning:\|error:" "$todo.d/$n.log"; then
    grep -v "warnings\? generated\|^Suppressed\|header-filter\|^Error while processing" \
      "$todo.d/$n.log" >&2
    bad=$((bad + 1))
  else
    echo "$digest" >>"$PASSED"
  fi
done <"$todo"
rm -rf "$todo.d"
if [ "$bad" -gt 0 ]; then
  echo "tidy: findings in $bad of $count files (above)" >&2
  exit 1
fi
echo "tidy: clean"
