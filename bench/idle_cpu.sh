#!/usr/bin/env bash
# Idle cost of the running program: CPU time of the program and its web engine processes over a span
# (default 60 s) while every window is hidden and the menu-bar pet animates in an XEmbed tray, then
# their resident memory. With --running the timer runs (started from the tray menu), so the pet walks
# and the countdown changes every second.
# Usage: bench/idle_cpu.sh [build directory] [--running]; SECONDS_TO_MEASURE and WARM_UP override 60 and 10.
set -euo pipefail
# A session bus of its own that ends with the measurement.
[ -n "${TINDREL_RUN_MARK:-}" ] || exec "$(dirname "${BASH_SOURCE[0]}")/../e2e/private_bus" "$0" "$@"
BUILD_DIR="$(cd "${1:-build}" && pwd)"
MODE="${2:-}"
PROGRAM="$BUILD_DIR/tindrel"
SPAN="${SECONDS_TO_MEASURE:-60}"
WARM_UP="${WARM_UP:-10}"
[ -x "$PROGRAM" ] || { echo "idle_cpu: $PROGRAM is missing; build first" >&2; exit 1; }

WORK="$(mktemp -d /tmp/tindrel-idle.XXXXXX)"
XVFB_PID="" TRAYER_PID="" APP_PID=""
cleanup() {
  if [ -n "$APP_PID" ]; then kill -TERM -- "-$APP_PID" 2>/dev/null || true; fi
  if [ -n "$TRAYER_PID" ]; then kill -TERM "$TRAYER_PID" 2>/dev/null || true; fi
  if [ -n "$XVFB_PID" ]; then kill -TERM "$XVFB_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
export DISPLAY=":$(tr -d '[:space:]' <"$WORK/display")"
trayer --edge top --align right --widthtype request --height 24 >"$WORK/trayer.log" 2>&1 &
TRAYER_PID=$!
for _ in $(seq 100); do xdotool search --onlyvisible --name '^panel$' >/dev/null 2>&1 && break; sleep 0.05; done

mkdir -p "$WORK/config" "$WORK/data" "$WORK/runtime"
chmod 700 "$WORK/runtime"
XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/runtime" \
  setsid "$PROGRAM" >"$WORK/program.log" 2>&1 &
APP_PID=$!

# The program and every process below it.
tree() {
  local pids=("$APP_PID") i=0
  while [ "$i" -lt "${#pids[@]}" ]; do
    for child in $(cat "/proc/${pids[$i]}/task/"*/children 2>/dev/null); do pids+=("$child"); done
    i=$((i + 1))
  done
  echo "${pids[@]}"
}
# utime + stime in clock ticks of the given processes.
ticks() {
  local sum=0
  for pid in "$@"; do
    local stat
    stat="$(cat "/proc/$pid/stat" 2>/dev/null)" || continue
    read -r -a fields <<<"${stat##*) }"
    sum=$((sum + fields[11] + fields[12]))
  done
  echo "$sum"
}

sleep "$WARM_UP"
if [ "$MODE" = "--running" ]; then
  panel="$(xdotool search --onlyvisible --name '^panel$' | head -1)"
  eval "$(xdotool getwindowgeometry --shell "$panel")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
  sleep 0.5
  xdotool key Down Return # "Start"
  sleep 1
fi

HZ="$(getconf CLK_TCK)"
read -r -a PIDS <<<"$(tree)"
before_tree="$(ticks "${PIDS[@]}")"
before_main="$(ticks "$APP_PID")"
sleep "$SPAN"
read -r -a PIDS <<<"$(tree)"
after_tree="$(ticks "${PIDS[@]}")"
after_main="$(ticks "$APP_PID")"

percent() { awk -v t="$1" -v hz="$HZ" -v s="$SPAN" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }
echo "mode: ${MODE:-idle}, ${SPAN} s after ${WARM_UP} s warm-up, ${#PIDS[@]} processes"
echo "CPU of the whole program: $(percent $((after_tree - before_tree))) % of one core"
echo "  main process:            $(percent $((after_main - before_main))) % of one core"
total_rss=0 total_pss=0
for pid in "${PIDS[@]}"; do
  rss="$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)"
  pss="$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)"
  echo "  $pid $(cat "/proc/$pid/comm" 2>/dev/null): RSS $((rss / 1024)) MiB, PSS $((pss / 1024)) MiB"
  total_rss=$((total_rss + rss)) total_pss=$((total_pss + pss))
done
echo "memory: RSS $((total_rss / 1024)) MiB, PSS $((total_pss / 1024)) MiB"
