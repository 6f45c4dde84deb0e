#!/usr/bin/env bash
# Measures what the tests catch: plants one fault at a time from a list into
# a scratch worktree, builds it incrementally, runs the tests and says which
# test killed the fault (or that it survived). Prints a table and the totals.
#
#   scripts/mutants.sh [--list FILE] [--dir DIR] [--only ID[,ID...]] [--gui]
#
# The list (default scripts/mutants.txt) has one fault a line, fields
# separated by " | ": id | layer | file | text replaced | text put in.
# The text replaced must stand exactly once in the file. Lines starting
# with "#" are comments. The scratch worktree (default ../belvane-mutants)
# is made from HEAD on first use and kept, so later runs build little; each
# fault is undone (git checkout) before the next. Without --gui the tests
# labelled gui (the Qt windows) are left out, except for faults of the qt
# layer, which run them.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
LIST=scripts/mutants.txt
DIR=$(dirname "$ROOT")/belvane-mutants
ONLY=""
GUI=0
usage() { sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; }
while [ $# -gt 0 ]; do
  case "$1" in
    --list) LIST=$2; shift 2 ;;
    --dir) DIR=$2; shift 2 ;;
    --only) ONLY=",$2,"; shift 2 ;;
    --gui) GUI=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "mutants: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
[ -f "$LIST" ] || { echo "mutants: no list $LIST" >&2; exit 2; }
LIST=$(cd "$(dirname "$LIST")" && pwd)/$(basename "$LIST")

if [ ! -d "$DIR/.git" ] && [ ! -f "$DIR/.git" ]; then
  git worktree add --detach "$DIR" HEAD >/dev/null
fi
# The scratch tree follows this checkout's last commit (uncommitted changes
# are not measured).
git -C "$DIR" reset --quiet --hard
git -C "$DIR" checkout --quiet --detach "$(git rev-parse HEAD)"
BUILD=$DIR/build
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S "$DIR" -B "$BUILD" -G Ninja -DBELVANE_BUILD_BENCH=OFF >/dev/null
fi
echo "mutants: building the unchanged tree in $BUILD" >&2
cmake --build "$BUILD" -j "$(nproc)" >/dev/null
export QT_QPA_PLATFORM=offscreen

killed=0 survived=0 broken=0
printf '%-5s %-8s %-40s %s\n' id layer fault result
while IFS= read -r line; do
  case "$line" in ''|'#'*) continue ;; esac
  id=$(awk -F' \\| ' '{print $1}' <<<"$line")
  layer=$(awk -F' \\| ' '{print $2}' <<<"$line")
  file=$(awk -F' \\| ' '{print $3}' <<<"$line")
  if [ -n "$ONLY" ] && [[ "$ONLY" != *",$id,"* ]]; then continue; fi
  # Plant the fault: the text must stand exactly once.
  if ! python3 - "$DIR/$file" "$line" <<'PY'
import sys
path, line = sys.argv[1], sys.argv[2]
parts = line.split(" | ")
old, new = parts[3], parts[4] if len(parts) > 4 else ""
old = old.replace("\\n", "\n"); new = new.replace("\\n", "\n")
s = open(path).read()
if s.count(old) != 1:
    sys.stderr.write(f"{path}: the text stands {s.count(old)} times\n"); sys.exit(1)
open(path, "w").write(s.replace(old, new))
PY
  then
    printf '%-5s %-8s %-40s %s\n' "$id" "$layer" "$file" "NOT PLANTED (the text is not there once)"
    broken=$((broken + 1))
    continue
  fi
  result=""
  if ! cmake --build "$BUILD" -j "$(nproc)" >"$BUILD/mutant-build.log" 2>&1; then
    result="killed by the compiler"
  else
    exclude=(-LE gui)
    if [ "$GUI" = 1 ] || [ "$layer" = qt ]; then exclude=(); fi
    if (cd "$BUILD" && ctest -j "$(nproc)" "${exclude[@]}" --timeout 120 --stop-on-failure >"$BUILD/mutant-test.log" 2>&1); then
      result="SURVIVED"
    else
      first=$(sed -n '/The following tests FAILED/,$p' "$BUILD/mutant-test.log" | sed -n '2p' |
        sed 's/^[[:space:]]*[0-9]* - //; s/ (.*//')
      result="killed by ${first:-a test}"
    fi
  fi
  case "$result" in SURVIVED) survived=$((survived + 1)) ;; *) killed=$((killed + 1)) ;; esac
  printf '%-5s %-8s %-40s %s\n' "$id" "$layer" "$file" "$result"
  git -C "$DIR" checkout --quiet -- "$file"
done <"$LIST"
# Leave the scratch build matching the unchanged tree.
cmake --build "$BUILD" -j "$(nproc)" >/dev/null 2>&1 || true
echo
echo "totals: $((killed + survived)) planted, $killed killed, $survived survived, $broken not planted"
