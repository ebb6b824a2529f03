# What the desktop test scripts share, sourced by them: a virtual display, a wallpaper, an XEmbed tray panel
# and its work area, polling with a deadline, and X tools that cannot hang the run. A script names its current
# step with `step`; when it is stopped (a `timeout` around it ends) it says which step it was at and what still
# ran, and ends there instead of going on against a display that is gone.

# A display that stops answering ends the X tool's call, not the whole run.
X_TOOL_SECONDS=15
x11() { timeout -k 2 "$X_TOOL_SECONDS" "$@"; }

STEP="starting"
step() { STEP="$*"; }

# The processes of this run (by the mark e2e/private_bus gives them), to show what hung.
run_processes() {
  [ -n "${TINDREL_RUN_MARK:-}" ] || return 0
  local pids
  # grep says 2 when a process it read has gone meanwhile, whatever it found.
  pids="$(grep -lsxz "TINDREL_RUN_MARK=$TINDREL_RUN_MARK" /proc/[0-9]*/environ |
    sed -n 's|^/proc/\([0-9]*\)/environ$|\1|p' | grep -vx "$$" | paste -sd, -)" || true
  [ -z "$pids" ] || ps -o pid=,stat=,etime=,wchan:24=,args= -p "$pids" 2>/dev/null | cut -c1-160 | sed 's/^/     /' ||
    true
}

# Bash runs a trap only once its foreground command has ended; `timeout` ends that command too, as it signals
# the whole process group. Without `exit` here the script would go on after its cleanup.
stopped_by_signal() {
  echo "e2e: $(basename "$0") was stopped after ${SECONDS} s, at: $STEP; still running:" >&2
  run_processes >&2
  if [ -n "$BOUNDED_PID" ]; then kill -TERM "$BOUNDED_PID" 2>/dev/null || true; fi
  exit 124
}
trap stopped_by_signal INT TERM

# Ends processes in the order given, each with its process group when it leads one: TERM, up to 3 s to end,
# then KILL, and waits until they have ended, so that nothing of one desktop runs on into the next.
stop_processes() { # pid... (empty ones are skipped)
  local pid deadline=$((SECONDS + 3))
  for pid in "$@"; do
    [ -n "$pid" ] || continue
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "$@"; do
    [ -n "$pid" ] || continue
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
    kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
  done
  for pid in "$@"; do
    [ -n "$pid" ] || continue
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$((deadline + 2))" ]; do sleep 0.05; done
  done
}

# Polls a command every 50 ms for up to the given seconds; says what never came.
wait_for() { # seconds, what, command...
  local seconds="$1" what="$2"
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "e2e: $(basename "$0"): $what did not come within $seconds s" >&2
      return 1
    fi
    sleep 0.05
  done
}

# Starts Xvfb with the given screen size in its own session and exports DISPLAY; XVFB_PID is its process.
# The display number is drawn at random, not the lowest free one: a server that is still ending (of this run or
# of another) could otherwise take the new server's socket path with it. A number in use, or a server that does
# not answer its first client, is replaced by another.
xvfb_number_or_exit() { test -s "$1" || ! kill -0 "$XVFB_PID" 2>/dev/null; }
start_xvfb() { # work folder, WIDTHxHEIGHT
  step "starting Xvfb"
  local attempt number
  for attempt in 1 2 3 4 5; do
    number=$((1000 + RANDOM % 30000))
    [ ! -e "/tmp/.X11-unix/X$number" ] || continue
    rm -f "$1/display"
    exec 3>"$1/display"
    # Xvfb writes the number to the descriptor once it accepts clients. Without -noreset it starts over each
    # time its last client leaves (as the first probes here do), and turns away a client that comes meanwhile.
    setsid Xvfb ":$number" -displayfd 3 -noreset -screen 0 "$2x24" -nolisten tcp >"$1/xvfb.log" 2>&1 &
    XVFB_PID=$!
    exec 3>&-
    wait_for 20 "Xvfb's display number" xvfb_number_or_exit "$1/display" || { cat "$1/xvfb.log" >&2; return 1; }
    if kill -0 "$XVFB_PID" 2>/dev/null; then
      export DISPLAY=":$number"
      timeout -k 1 10 xprop -root _NET_SUPPORTED >/dev/null 2>&1 && return 0
      echo "e2e: Xvfb on $DISPLAY did not answer within 10 s (attempt $attempt)" >&2
      kill -KILL "$XVFB_PID" 2>/dev/null || true
    fi
  done
  echo "e2e: no display could be started; the last server's log: $(cat "$1/xvfb.log")" >&2
  return 1
}

window_shown() { x11 xdotool search --onlyvisible --name "$1"; }

# A one-coloured wallpaper window under everything (the first window mapped lies lowest), so that black
# pixels stand out. WALLPAPER_PID is its process.
wallpaper_or_exit() { window_shown 'wallpaper' || ! kill -0 "$WALLPAPER_PID" 2>/dev/null; }
start_wallpaper() { # work folder, WIDTHxHEIGHT
  step "showing the wallpaper"
  convert -size "$2" xc:'#8fb5d0' "$1/wallpaper.png"
  local attempt
  for attempt in 1 2 3; do
    display -geometry +0+0 -borderwidth 0 "$1/wallpaper.png" >"$1/wallpaper.log" 2>&1 &
    WALLPAPER_PID=$!
    wait_for 10 "the wallpaper" wallpaper_or_exit && kill -0 "$WALLPAPER_PID" 2>/dev/null && return 0
    echo "e2e: the wallpaper did not show on $DISPLAY (attempt $attempt): $(tr '\n' ' ' <"$1/wallpaper.log")" >&2
    display_state "$1" >&2
    kill "$WALLPAPER_PID" 2>/dev/null || true
  done
  return 1
}

# trayer's XEmbed tray along an edge, as a desktop panel would hold it; TRAYER_PID is its process.
panel_or_exit() { window_shown '^panel$' || ! kill -0 "$TRAYER_PID" 2>/dev/null; }
start_tray_panel() { # work folder, edge, height
  step "starting the tray panel"
  local attempt
  for attempt in 1 2 3; do
    setsid trayer --edge "$2" --align right --widthtype request --height "$3" --SetDockType true \
      >"$1/trayer.log" 2>&1 &
    TRAYER_PID=$!
    wait_for 30 "the tray panel" panel_or_exit || { cat "$1/trayer.log" >&2; return 1; }
    kill -0 "$TRAYER_PID" 2>/dev/null && return 0
    # It could not connect; say how the display stood, and try again while the display runs.
    echo "e2e: trayer ended at its start on $DISPLAY (attempt $attempt): $(tr '\n' ' ' <"$1/trayer.log")" >&2
    display_state "$1" >&2
    kill -0 "$XVFB_PID" 2>/dev/null || { echo "e2e: the display server has ended" >&2; return 1; }
  done
  return 1
}

# The displays' socket files, the servers that run and this display's log, for a client that could not connect.
display_state() { # work folder
  {
    ls -la /tmp/.X11-unix/ 2>&1
    ps -o pid=,stat=,etime=,args= -C Xvfb 2>&1
    echo "Xvfb's log:"
    tail -n 20 "$1/xvfb.log"
  } | sed 's/^/     /' || true
}

# No window manager runs here, so the panel's strut is announced as the work area by hand, as a window
# manager would. xprop sets only properties whose atoms exist; the tray has made them by now.
set_work_area() { # "x, y, width, height"
  step "setting the work area"
  x11 xprop -root -f _NET_SUPPORTED 32a -set _NET_SUPPORTED "_NET_WORKAREA"
  x11 xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "$1"
  x11 xprop -root _NET_WORKAREA | grep -q "= $1\$" || {
    echo "e2e: the work area could not be set: $(x11 xprop -root _NET_WORKAREA 2>&1)" >&2
    return 1
  }
}

# A loopback port that nothing listens on.
free_port() {
  node -e 'const s=require("net").createServer();s.listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})'
}

# Runs one part of the run with a time limit; says so when the part ran out of time. The part runs in the
# background and is waited for, as a trap cannot run while bash waits for a foreground command: a stop of
# this script stops the part at once. (The part's `timeout` leads a process group of its own, which the
# signal of a `timeout` around this script does not reach.)
BOUNDED_PID=""
bounded() { # seconds, what, command...
  local seconds="$1" what="$2" status=0
  shift 2
  step "$what"
  timeout "$seconds" "$@" &
  BOUNDED_PID=$!
  wait "$BOUNDED_PID" || status=$?
  BOUNDED_PID=""
  [ "$status" -ne 124 ] || echo "e2e: $what did not end within $seconds s" >&2
  return "$status"
}
