#!/usr/bin/env bash
# Belvane Quote under Xvfb (on it, whatever platform the tests run the rest
# on) with the accessibility bus: the estimator opens the
# first quote's labour (Enter, then Alt+E into the lines) and atspi_walk.py
# reads the editor, then the parts editor's vehicle diagram, as a screen
# reader does.   atspi_walk.sh APP DISPLAY WORKDIR
set -euo pipefail
app=$1; export DISPLAY=$2; work=$3
launcher=/usr/libexec/at-spi-bus-launcher
for need in Xvfb xdotool dbus-run-session "$launcher"; do
  command -v "$need" >/dev/null || { echo "atspi_walk: SKIPPED, $need is missing"; exit 77; }
done
/usr/bin/python3 -c "import gi; gi.require_version('Atspi', '2.0')" 2>/dev/null ||
  { echo "atspi_walk: SKIPPED, python3-gi and gir1.2-atspi-2.0 are missing"; exit 77; }
rm -rf "$work"; mkdir -p "$work"
# A display of its own, the first free one (not the one named on the
# command line), so that a second run at the same time cannot take its keys.
Xvfb -displayfd 3 -screen 0 1600x1000x24 3>"$work/display" >/dev/null 2>&1 & xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
# Not exec'd: the trap must still stop the display when the walk ends.
rc=0
dbus-run-session -- bash -c '
  '"$launcher"' --launch-immediately & sleep 1
  QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$0" --quotes "$1/quotes.db" >"$1/app.log" 2>&1 & app=$!
  log=$1/app.log
  said() { echo "atspi_walk: $*"; cat "$log"; kill $app; exit 1; }
  w=$(timeout 60 xdotool search --sync --onlyvisible --name "Belvane Quote" | head -1) || true
  [ -n "$w" ] || said "Belvane Quote did not show"
  # A key sent while the window is still taking the focus is lost: Enter
  # again until the labour editor is there.
  for _ in 1 2 3 4 5; do
    sleep 1; xdotool windowfocus "$w"; sleep 0.5; xdotool key Return
    l=$(timeout 10 xdotool search --sync --onlyvisible --name "Labour" | head -1) || true
    [ -n "$l" ] && break
  done
  [ -n "$l" ] || said "Enter on the quote did not open the labour editor"
  sleep 1; xdotool windowfocus "$l"; sleep 0.5; xdotool key alt+e
  HOST=$w /usr/bin/python3 "$2"; rc=$?; kill $app; exit $rc' "$app" "$work" "$(dirname "$0")/atspi_walk.py" || rc=$?
exit $rc
