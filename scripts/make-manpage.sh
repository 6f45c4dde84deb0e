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
# The settings files the help names are the installed ones, not those of the
# build tree the program runs from here.
export BELVANE_MACHINE_SETTINGS=/etc/belvane/settings.json
# shellcheck disable=SC2088 # the page shows "~" as it is
export BELVANE_USER_SETTINGS='~/.config/belvane/settings.json'

trap 'rm -rf "$work"' EXIT

# The subcommands a CLI11 help lists under "Subcommands:" (one per line,
# the name first).
subcommands() {
  "$@" --help | sed -n '/^Subcommands:/,/^$/p' | sed -n 's/^  \([a-z][a-z0-9-]*\) .*/\1/p'
}

# A CLI11 help as roff: each option or subcommand line ("  NAME   what it
# does", its text perhaps on the lines below) a tagged paragraph, each
# heading ("Options:") bold, other lines running text, the program named
# without its build folder.
to_roff() {
  awk -v program="$program" -v name="$name" '
    function esc(s) {
      gsub(/\\/, "\\e", s)
      if (s ~ /^[.\047]/) s = "\\&" s
      return s
    }
    {
      i = index($0, program)
      if (i) $0 = substr($0, 1, i - 1) name substr($0, i + length(program))
    }
    /^$/ { print ".PP"; next }
    /^Usage: / { print ".PP"; sub(/^Usage: /, ""); print "\\fBUsage:\\fR " esc($0); next }
    /^[A-Z][A-Za-z]*:$/ { print ".PP"; print "\\fB" $0 "\\fR"; next }
    /^  [^ ]/ {
      line = substr($0, 3)
      if (match(line, /   */)) {
        tag = substr(line, 1, RSTART - 1); text = substr(line, RSTART + RLENGTH)
      } else {
        tag = line; text = ""
      }
      tag = esc(tag)
      gsub(/-/, "\\-", tag)
      print ".TP"; print "\\fB" tag "\\fR"
      if (text != "") print esc(text)
      next
    }
    /^     *[^ ]/ { sub(/^ */, ""); print esc($0); next }
    { print esc($0) }
  '
}

# Each subcommand's help (and its own subcommands').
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
      "$program" "${args[@]}" --help | to_roff
    done
  done
} >"$work/include.h2m"

help2man --no-info --no-discard-stderr --section=1 --name="$description" \
  --include="$work/include.h2m" --output="$work/$name.1" "$program"
# The page's date is SOURCE_DATE_EPOCH's when the build sets it (the
# release's date), else today's, as a date mandoc reads (2026-12-08). A
# paragraph macro with nothing to start (after a heading, before another
# macro, at the end) is dropped: roff ignores it and lint tools warn.
day=$(date -u +%F ${SOURCE_DATE_EPOCH:+-d @$SOURCE_DATE_EPOCH})
awk -v day="$day" '
  /^\.TH / { sub(/"[A-Z][a-z]+ [0-9]+"/, "\"" day "\""); print; next }
  /^\.PP$/ { if (!skip) pending = 1; next }
  /^\.(SH|SS|TP|IP|LP|PP)( |$)/ { pending = 0; print; skip = 1; next }
  { if (pending) print ".PP"; pending = 0; skip = 0; print }
' "$work/$name.1" >"$work/$name.clean.1"
gzip -9n -c "$work/$name.clean.1" >"$output"
