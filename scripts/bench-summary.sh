#!/usr/bin/env bash
# Prints the goal rows the benchmark programs appended (tab separated: goal,
# figure, baseline, ratio, limit, result) as one table. Given the files of
# several full runs, the table is the last run's, with two more columns: the
# range of each goal's ratio over the runs and the count of runs it held in.
# Usage: scripts/bench-summary.sh GOALS_FILE [GOALS_FILE ...]
set -euo pipefail
if [[ $# -eq 0 ]]; then
  echo "usage: bench-summary.sh GOALS_FILE [GOALS_FILE ...]" >&2
  exit 2
fi
mapfile -t files < <(printf '%s\n' "$@" | sort -V)
for f in "${files[@]}"; do
  if [[ ! -s $f ]]; then
    echo "No goal rows in $f: did the benchmarks run?" >&2
    exit 1
  fi
done
last=${files[-1]}
runs=${#files[@]}

# Range and held count per goal, in the order of the last run.
table() {
  if ((runs == 1)); then
    printf 'Goal\tFigure\tBaseline (same run)\tRatio\tLimit\tResult\n'
    cat "$last"
    return
  fi
  printf 'Goal\tFigure\tBaseline (same run)\tRatio\tLimit\tResult\tRange over %d runs\tHeld\n' "$runs"
  awk -F'\t' -v OFS='\t' -v runs="$runs" -v last="$last" '
    FILENAME != last {
      r = $4 + 0
      if (!($1 in lo) || r < lo[$1]) lo[$1] = r
      if (!($1 in hi) || r > hi[$1]) hi[$1] = r
      if ($6 == "holds") ++held[$1]
      seen[$1] = 1
      next
    }
    {
      r = $4 + 0
      if (!($1 in lo) || r < lo[$1]) lo[$1] = r
      if (!($1 in hi) || r > hi[$1]) hi[$1] = r
      if ($6 == "holds") ++held[$1]
      range = sprintf("%.2f to %.2f", lo[$1], hi[$1])
      if (hi[$1] >= 1000) range = sprintf("%.3g to %.3g", lo[$1], hi[$1])
      print $0, range, sprintf("%d of %d", held[$1] + 0, runs)
    }' "${files[@]}"
}

table | awk -F'\t' '
  { for (i = 1; i <= NF; ++i) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) }
    if (NF > cols) cols = NF }
  END {
    line = ""
    for (i = 1; i <= cols; ++i) { s = ""; for (k = 0; k < w[i]; ++k) s = s "-"; line = line (i > 1 ? "-+-" : "") s }
    for (r = 1; r <= NR; ++r) {
      out = ""
      for (i = 1; i <= cols; ++i) out = out (i > 1 ? " | " : "") sprintf("%-" w[i] "s", cell[r, i])
      print out
      if (r == 1) print line
    }
  }'
held=$(awk -F'\t' '$6 == "holds"' "$last" | wc -l)
total=$(wc -l < "$last")
echo
if ((runs == 1)); then
  echo "$held of $total goals hold."
else
  always=$(awk -F'\t' -v runs="$runs" '$6 == "holds" { ++h[$1] } END { n = 0; for (g in h) if (h[g] == runs) ++n; print n }' "${files[@]}")
  echo "$held of $total goals hold in the last run; $always held in all $runs runs."
fi
