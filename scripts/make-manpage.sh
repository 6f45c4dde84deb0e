#!/usr/bin/env bash
# make-manpage.sh PROGRAM "SHORT DESCRIPTION" INCLUDE OUTPUT.gz
# Writes a program's manual page from its own --help and --version (so the
# page says what the program accepts), with every subcommand's --help as a
# section of its own, and the hand-written sections of INCLUDE (files,
# environment, examples). The page is gzipped without a time stamp, as
# Debian packages want it.
set -euo pipefail
program=$1 description=$2 include=$3 output=$4
name=$(basename "$program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The subcommands a CLI11 help lists under "Subcommands:" (one per line,
# the name first).
subcommands() {
  "$@" --help | sed -n '/^Subcommands:/,/^$/p' | sed -n 's/^  \([a-z][a-z0-9-]*\) .*/\1/p'
}

# Each subcommand's help (and its own subcommands'), preformatted.
{
  cat "$include"
  first=1
  for sub in $(subcommands "$program"); do
    nested=$(subcommands "$program" "$sub")
    for cmd in "$sub" $nested; do
      args=("$sub")
      [ "$cmd" = "$sub" ] || args+=("$cmd")
      if [ $first -eq 1 ]; then echo "[COMMANDS]"; first=0; fi
      echo ".SS \"$name ${args[*]}\""
      echo ".nf"
      # Lines of the help as they are: a leading dot or quote would be a
      # roff request, a backslash an escape.
      "$program" "${args[@]}" --help | sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
      echo ".fi"
    done
  done
} >"$work/include.h2m"

help2man --no-info --no-discard-stderr --section=1 --name="$description" \
  --include="$work/include.h2m" --output="$work/$name.1" "$program"
# The page's date is the month of SOURCE_DATE_EPOCH when the build sets
# it (the release's date), else of today.
gzip -9n -c "$work/$name.1" >"$output"
