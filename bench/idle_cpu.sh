#!/usr/bin/env bash
# Idle cost, the open popover, start-up and a locked database, each against its floor in the same run,
# in one virtual X display with an XEmbed tray (trayer):
#   idle      every window hidden, the menu-bar pet animating: CPU of the program and its web engine
#             processes (% of one core), their wake-ups per second (context switches) and their memory (PSS)
#   running   the same with the timer running (started from the tray menu)
#   popover   the popover shown by a left click on the tray icon
#   floor     bench/floor/tray_floor --animate: a Qt program whose tray icon changes every 500 ms
#   webfloor  bench/floor/tray_web_floor --animate: the same program hosting four hidden blank web views,
#             as the program hosts its pages (loading the web engine alone makes each wake-up dearer)
#   dock      milliseconds from exec to the tray icon docking, against a bare Qt tray program
#   locked    another process holds a write transaction on the database from before the start, while
#             the pages ask for their summaries: milliseconds from a tray click to the popover showing
# Each CPU figure is the min/median/max of RUNS runs of SECONDS_TO_MEASURE seconds after WARM_UP
# seconds; dock times are the min/median/max of DOCK_RUNS starts. The warm-up lets the start settle: the
# automatic update check runs 10 s after the pages load (once a day) and the web engine ends its start-up
# threads within about half a minute.
# Usage: bench/idle_cpu.sh [build directory] [figure...]   (figures: floor webfloor idle running popover
#        dock locked; default all). Defaults RUNS=5 SECONDS_TO_MEASURE=60 WARM_UP=30 DOCK_RUNS=10; for a quick
#        look: RUNS=1 SECONDS_TO_MEASURE=15 DOCK_RUNS=5 bench/idle_cpu.sh build.
# The build needs -DTINDREL_BUILD_BENCH=ON for the floor programs.
set -euo pipefail
# A session bus of its own that ends with the measurement.
[ -n "${TINDREL_RUN_MARK:-}" ] || exec "$(dirname "${BASH_SOURCE[0]}")/../e2e/private_bus" "$0" "$@"
# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
BUILD_DIR="$(cd "${1:-build}" && pwd)"
shift || true
FIGURES=("$@")
[ "${#FIGURES[@]}" -gt 0 ] || FIGURES=(floor webfloor idle running popover dock locked)
PROGRAM="$BUILD_DIR/tindrel"
FLOOR="$BUILD_DIR/bench/tray_floor"
WEB_FLOOR="$BUILD_DIR/bench/tray_web_floor"
DOCK_PROBE="$BUILD_DIR/bench/tray_dock_time"
RUNS="${RUNS:-5}"
SPAN="${SECONDS_TO_MEASURE:-60}"
WARM_UP="${WARM_UP:-30}"
DOCK_RUNS="${DOCK_RUNS:-10}"
for needed in "$PROGRAM" "$FLOOR" "$WEB_FLOOR" "$DOCK_PROBE"; do
  [ -x "$needed" ] || { echo "idle_cpu: $needed is missing; build with -DTINDREL_BUILD_BENCH=ON" >&2; exit 1; }
done

WORK="$(mktemp -d /tmp/tindrel-idle.XXXXXX)"
XVFB_PID="" TRAYER_PID="" APP_PID="" LOCK_PID=""
stop_app() {
  stop_group "$APP_PID"
  APP_PID=""
}
cleanup() {
  stop_app
  if [ -n "$LOCK_PID" ]; then kill -TERM "$LOCK_PID" 2>/dev/null || true; fi
  if [ -n "$TRAYER_PID" ]; then kill -TERM "$TRAYER_PID" 2>/dev/null || true; fi
  if [ -n "$XVFB_PID" ]; then kill -TERM "$XVFB_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

exec 3>"$WORK/display"
Xvfb -displayfd 3 -noreset -screen 0 1440x900x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
export DISPLAY=":$(tr -d '[:space:]' <"$WORK/display")"
trayer --edge top --align right --widthtype request --height 24 >"$WORK/trayer.log" 2>&1 &
TRAYER_PID=$!
for _ in $(seq 100); do xdotool search --onlyvisible --name '^panel$' >/dev/null 2>&1 && break; sleep 0.05; done
PANEL="$(xdotool search --onlyvisible --name '^panel$' | head -1)"

# A fresh home for each start: no settings, no database.
fresh_home() {
  rm -rf "$WORK/home"
  mkdir -p "$WORK/home/config" "$WORK/home/data" "$WORK/home/runtime"
  chmod 700 "$WORK/home/runtime"
}
start() {
  fresh_home
  XDG_CONFIG_HOME="$WORK/home/config" XDG_DATA_HOME="$WORK/home/data" XDG_RUNTIME_DIR="$WORK/home/runtime" \
    setsid "$@" >"$WORK/program.log" 2>&1 &
  APP_PID=$!
}
# Waits until the tray icon has docked (the panel grows) and lets the icon settle.
wait_docked() {
  for _ in $(seq 200); do
    eval "$(xdotool getwindowgeometry --shell "$PANEL")"
    [ "$WIDTH" -gt 10 ] && return 0
    sleep 0.05
  done
  echo "idle_cpu: no tray icon docked" >&2
  return 1
}
wait_undocked() {
  for _ in $(seq 100); do
    eval "$(xdotool getwindowgeometry --shell "$PANEL")"
    [ "$WIDTH" -le 10 ] && return 0
    sleep 0.05
  done
}
click_tray() { # button
  eval "$(xdotool getwindowgeometry --shell "$PANEL")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click "$1"
}
popover_shown() { xdotool search --onlyvisible --name '^Tindrel Timer$' >/dev/null 2>&1; }

# The program and every process below it.
tree() {
  local pids=("$APP_PID") i=0
  while [ "$i" -lt "${#pids[@]}" ]; do
    for child in $(cat "/proc/${pids[$i]}/task/"*/children 2>/dev/null); do pids+=("$child"); done
    i=$((i + 1))
  done
  echo "${pids[@]}"
}
# "<task id> <CPU nanoseconds> <context switches>", one line for each thread of the given processes. The
# scheduler's run time per thread (schedstat) is exact, where the clock ticks of /proc/<pid>/stat come in 10 ms
# steps.
usage() {
  for pid in "$@"; do
    for task in /proc/"$pid"/task/*; do
      local run_time
      read -r run_time _ <"$task/schedstat" 2>/dev/null || continue
      echo "${task##*/} $run_time $(awk '/ctxt_switches/ { s += $2 } END { print s + 0 }' "$task/status" 2>/dev/null || echo 0)"
    done
  done
}
# Prints "<CPU %> <wake-ups/s> <PSS MiB>" of the running program over the span: what each thread used in it,
# all of it for a thread born in the span; a thread that ended within the span is left out.
measure_span() {
  local pids
  read -r -a pids <<<"$(tree)"
  usage "${pids[@]}" >"$WORK/usage.before"
  sleep "$SPAN"
  read -r -a pids <<<"$(tree)"
  usage "${pids[@]}" >"$WORK/usage.after"
  local pss=0
  for pid in "${pids[@]}"; do
    pss=$((pss + $(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)))
  done
  awk -v s="$SPAN" -v m=$((pss / 1024)) '
    FNR == NR { ns[$1] = $2; sw[$1] = $3; next }
    { t += $2 - ns[$1]; w += $3 - sw[$1] }
    END { printf "%.3f %.0f %d\n", 100 * t / 1e9 / s, w / s, m }' "$WORK/usage.before" "$WORK/usage.after"
}

RESULTS="$WORK/results"
: >"$RESULTS"
# One CPU figure: RUNS starts of the given program, each measured after the given preparation.
cpu_figure() { # name prepare program [arguments...]
  local name="$1" prepare="$2"
  shift 2
  : >"$WORK/$name.runs"
  for _ in $(seq "$RUNS"); do
    start "$@"
    wait_docked
    sleep "$WARM_UP"
    "$prepare"
    measure_span >>"$WORK/$name.runs"
    stop_app
    wait_undocked
  done
  local cpu wake
  cpu="$(cut -d' ' -f1 "$WORK/$name.runs" | spread)"
  wake="$(cut -d' ' -f2 "$WORK/$name.runs" | spread)"
  local median
  median="$(cut -d' ' -f1 "$WORK/$name.runs" | median)"
  echo "$name $median" >>"$RESULTS"
  printf '%-9s CPU %s %% of one core, %s wake-ups/s, PSS %s MiB (min/median/max of %s x %s s)\n' \
    "$name" "$cpu" "$wake" "$(cut -d' ' -f3 "$WORK/$name.runs" | spread)" "$RUNS" "$SPAN"
}
nothing() { :; }
start_timer() {
  click_tray 3
  sleep 0.5
  xdotool key Down Down Return # "Start", below "Open Timer"
  sleep 1
}
show_popover() {
  click_tray 1
  for _ in $(seq 100); do popover_shown && break; sleep 0.05; done
  popover_shown || echo "idle_cpu: the popover did not show" >&2
  sleep 1
}
ratio() { # name floor-name
  awk -v a="$(awk -v n="$1" '$1 == n { print $2 }' "$RESULTS")" -v b="$(awk -v n="$2" '$1 == n { print $2 }' "$RESULTS")" \
    'BEGIN { if (a != "" && b != "" && b > 0) printf "%.2f", a / b; else printf "-" }'
}

dock_figure() { # name program [arguments...]
  local name="$1"
  shift
  : >"$WORK/$name.dock"
  for _ in $(seq "$DOCK_RUNS"); do
    fresh_home
    XDG_CONFIG_HOME="$WORK/home/config" XDG_DATA_HOME="$WORK/home/data" XDG_RUNTIME_DIR="$WORK/home/runtime" \
      "$DOCK_PROBE" "$PANEL" "$@" >>"$WORK/$name.dock" 2>"$WORK/dock.log" || cat "$WORK/dock.log" >&2
    wait_undocked
    sleep 0.5
  done
  printf '%-9s tray icon docked %s ms after exec (min/median/max of %s)\n' "$name" "$(spread <"$WORK/$name.dock")" \
    "$DOCK_RUNS"
}

locked_figure() {
  fresh_home
  local database="$WORK/home/data/com.tindrel.desktop/tindrel.sqlite3"
  mkdir -p "$(dirname "$database")"
  # Another process holds the write lock from before the start for 30 s.
  python3 -c 'import sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute("BEGIN EXCLUSIVE")
c.execute("CREATE TABLE IF NOT EXISTS held (x)")
print("locked", flush=True)
time.sleep(30)' "$database" >"$WORK/lock.log" 2>&1 &
  LOCK_PID=$!
  for _ in $(seq 100); do grep -q locked "$WORK/lock.log" && break; sleep 0.05; done
  XDG_CONFIG_HOME="$WORK/home/config" XDG_DATA_HOME="$WORK/home/data" XDG_RUNTIME_DIR="$WORK/home/runtime" \
    setsid "$PROGRAM" >"$WORK/program.log" 2>&1 &
  APP_PID=$!
  wait_docked
  sleep 4 # the pages have loaded and asked for their summaries
  local clicked shown=""
  clicked="$(date +%s%3N)"
  click_tray 1
  for _ in $(seq 1200); do
    if popover_shown; then shown="$(date +%s%3N)"; break; fi
    sleep 0.02
  done
  kill -TERM "$LOCK_PID" 2>/dev/null || true
  wait "$LOCK_PID" 2>/dev/null || true
  LOCK_PID=""
  stop_app
  wait_undocked
  if [ -n "$shown" ]; then
    printf '%-9s popover shown %s ms after a tray click while another process holds the database\n' locked \
      $((shown - clicked))
  else
    printf '%-9s popover not shown within 24 s while another process holds the database\n' locked
  fi
}

for figure in "${FIGURES[@]}"; do
  case "$figure" in
  floor) cpu_figure floor nothing "$FLOOR" --animate ;;
  webfloor) cpu_figure webfloor nothing "$WEB_FLOOR" --animate ;;
  idle) cpu_figure idle nothing "$PROGRAM" ;;
  running) cpu_figure running start_timer "$PROGRAM" ;;
  popover) cpu_figure popover show_popover "$PROGRAM" ;;
  dock)
    dock_figure floor-dock "$FLOOR"
    dock_figure dock "$PROGRAM"
    ;;
  locked) locked_figure ;;
  *) echo "idle_cpu: unknown figure $figure" >&2 ;;
  esac
done
for floor in floor webfloor; do
  grep -q "^$floor " "$RESULTS" || continue
  for name in idle running popover; do
    grep -q "^$name " "$RESULTS" && printf '%-9s median CPU %s x the %s\n' "$name" "$(ratio "$name" "$floor")" "$floor"
  done
done
exit 0
