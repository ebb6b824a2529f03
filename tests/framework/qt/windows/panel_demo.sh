#!/usr/bin/env bash
# Manual check of the native panels on a virtual X display: starts tindrel_panel_demo, takes screenshots and clicks
# with xdotool. Usage: panel_demo.sh [build dir] [output dir]; NO_COMPOSITOR=1 runs it without a compositing manager.
# Look at the screenshots and the demo's log.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
OUT="${2:-/tmp/tindrel_panel_demo}"
mkdir -p "$OUT"

export BUILD OUT
xvfb-run -a -s "-screen 0 1440x900x24" bash -euo pipefail -c '
  # A compositing manager blends translucent panels with what lies beneath; without one, X shows their
  # transparent pixels black.
  if [ -z "${NO_COMPOSITOR:-}" ] && command -v xcompmgr > /dev/null; then xcompmgr > /dev/null 2>&1 & fi
  # Another program with a window of its own, partly under the pet and the button: presses on it are presses
  # outside ours, and the panels show it through their transparent pixels.
  xev -geometry 200x150+150+50 -name foreign > /dev/null 2>&1 &
  foreign=$!
  sleep 0.5
  QT_QPA_PLATFORM=xcb "$BUILD/tindrel_panel_demo" 20 > "$OUT/log.txt" 2>&1 &
  demo=$!
  sleep 2
  import -window root "$OUT/panels.png"

  click() { xdotool mousemove "$1" "$2" click "${3:-1}"; sleep 0.3; }
  click 700 500        # through the click-through veil onto the target beneath
  click 820 420        # the veil alone: whatever lies beneath (the bare desktop) gets it
  click 160 160        # the pet
  click 104 104        # a transparent corner of the pet: the desktop beneath gets it
  click 395 132        # the button
  click 250 190        # the other program
  click 1300 700 3     # the bare desktop, right button
  xdotool mousemove 1300 700 click 4; sleep 0.3  # a wheel step is no press

  xdotool mousemove 395 132 mousedown 1; sleep 0.3
  import -window root "$OUT/button_held.png"
  xdotool mousemove 395 300 mouseup 1; sleep 0.3   # released off the button: no action

  # Drag the pet 40 points right and 30 down.
  xdotool mousemove 160 160 mousedown 1
  for step in 1 2 3 4 5 6 7 8 9 10; do xdotool mousemove $((160 + 4 * step)) $((160 + 3 * step)); sleep 0.05; done
  xdotool mouseup 1; sleep 0.5
  import -window root "$OUT/after_drag.png"

  kill $demo $foreign $(jobs -p) 2>/dev/null || true
  wait $demo 2>/dev/null || true
'
cat "$OUT/log.txt"
echo "screenshots in $OUT"
