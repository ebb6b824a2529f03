#!/usr/bin/env bash
# Whether the program's memory stays flat while a focus phase runs: the main process's heap, anonymous memory
# and RSS, sampled after a warm-up and given as growth per hour (the least-squares slope over the samples), for
# each tray kind and each display mode:
#   trays   xembed  trayer's XEmbed tray along the top edge
#           sni     Xfce's panel (xfce4-panel), whose tray shows StatusNotifierItems, on the run's own bus
#           none    no tray at all: the timer is a window of its own
#   modes   menuBar, desktop, lawn
# Each combination runs in a display and on a session bus of its own, with a home of its own; the display mode and
# the focus length are saved and the timer started through the settings page's bridge (bench/memory_growth.mjs,
# over Qt WebEngine's remote debugging port, which loads every page at start), after which nothing drives the
# program. The focus phase is FOCUS_MINUTES long (default 180, the longest there is: it runs through the whole
# measurement); with a shorter one the phases change during it.
# heap is the RSS of the [heap] mapping (glibc's main arena, where the main thread's allocations go), anon the
# process's anonymous memory (every arena, the web engine's own allocators), RSS all of it; each figure is the
# first sample, then the growth in MiB per hour.
# Usage: bench/memory_growth.sh [build directory] [tray:mode...]   (default all nine, e.g. xembed:menuBar sni:lawn)
# Options (environment): WARM_UP seconds before the first sample (default 300), SECONDS_TO_MEASURE (default 3600),
# SAMPLE_EVERY seconds (default 60), SIDE_BY_SIDE=0 runs the combinations one after another instead of all at
# once, FOCUS_MINUTES, TINDREL_PROGRAM another program than the build directory's, KEEP_SAMPLES=<folder> keeps
# each combination's samples ("seconds heap anon rss", KiB) and logs. For a quick look:
# WARM_UP=60 SECONDS_TO_MEASURE=600 bench/memory_growth.sh build
# Needs xvfb, trayer, xfce4-panel (for sni), dbus, node with web/node_modules (npm ci in web).
set -euo pipefail
[ -n "${TINDREL_RUN_MARK:-}" ] || exec "$(dirname "${BASH_SOURCE[0]}")/../e2e/private_bus" "$0" "$@"
BENCH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$BENCH/.." && pwd)"
BUILD_DIR="$(cd "${1:-build}" && pwd)"
shift || true
PROGRAM="${TINDREL_PROGRAM:-$BUILD_DIR/tindrel}"
WARM_UP="${WARM_UP:-300}"
SPAN="${SECONDS_TO_MEASURE:-3600}"
EVERY="${SAMPLE_EVERY:-60}"
FOCUS_MINUTES="${FOCUS_MINUTES:-180}"
SIDE_BY_SIDE="${SIDE_BY_SIDE:-1}"
[ -x "$PROGRAM" ] || { echo "memory_growth: $PROGRAM is missing; build first" >&2; exit 1; }
COMBINATIONS=("$@")
if [ "${#COMBINATIONS[@]}" -eq 0 ]; then
  for tray in xembed sni none; do
    for mode in menuBar desktop lawn; do COMBINATIONS+=("$tray:$mode"); done
  done
fi
for combination in "${COMBINATIONS[@]}"; do
  case "$combination" in
    xembed:* | none:*) ;;
    sni:*) command -v xfce4-panel >/dev/null || { echo "memory_growth: sni needs xfce4-panel" >&2; exit 1; } ;;
    *) echo "memory_growth: unknown combination $combination (tray:mode)" >&2; exit 2 ;;
  esac
  case "${combination#*:}" in
    menuBar | desktop | lawn) ;;
    *) echo "memory_growth: unknown display mode in $combination" >&2; exit 2 ;;
  esac
done

RUN="$(mktemp -d /tmp/tindrel-memory.XXXXXX)"
JOBS=()
cleanup() {
  for job in "${JOBS[@]}"; do kill -TERM "$job" 2>/dev/null || true; done
  for job in "${JOBS[@]}"; do wait "$job" 2>/dev/null || true; done
  rm -rf "$RUN"
}
trap cleanup EXIT INT TERM

# KiB of the [heap] mapping's RSS, of anonymous memory and of RSS.
sample() { # pid
  local heap rest
  heap="$(awk '/^[0-9a-f]+-[0-9a-f]+ / { h = ($NF == "[heap]") } h && /^Rss:/ { s += $2 } END { print s + 0 }' \
    "/proc/$1/smaps" 2>/dev/null)" || return 1
  rest="$(awk '/^Anonymous:/ { a = $2 } /^Rss:/ { r = $2 } END { print a + 0, r + 0 }' "/proc/$1/smaps_rollup")" ||
    return 1
  echo "$heap $rest"
}

# One combination in a display and on a bus of its own; writes "<heap> <anon> <rss>" start/growth figures, or an
# error line, to <folder>/result.
measure() { # tray mode folder
  local tray="$1" mode="$2" dir="$3"
  # shellcheck source=e2e/desktop.sh
  . "$ROOT/e2e/desktop.sh"
  XVFB_PID="" TRAYER_PID="" SESSION_PID=""
  finish() {
    stop_processes "$SESSION_PID" "$TRAYER_PID" "$XVFB_PID"
    exit "${1:-0}"
  }
  fail() {
    echo "error: $*" >"$dir/result"
    finish 1
  }
  trap 'finish 1' INT TERM
  mkdir -p "$dir/config" "$dir/data" "$dir/runtime" "$dir/home"
  chmod 700 "$dir/runtime"
  start_xvfb "$dir" 1440x900 >>"$dir/setup.log" 2>&1 || fail "no display"
  # The session's script gets the program as $1 and the folder as $2, and notes the program's id.
  # shellcheck disable=SC2016 # expanded by the session's shell
  local session='echo $$ >"$2/app.pid"; exec "$1"' services=()
  case "$tray" in
    xembed)
      start_tray_panel "$dir" top 24 >>"$dir/setup.log" 2>&1 || fail "no trayer"
      set_work_area "0, 24, 1440, 876" >>"$dir/setup.log" 2>&1 || fail "no work area"
      ;;
    sni)
      # The panel shares the program's bus, as its tray is the StatusNotifierWatcher.
      services=(org.xfce.Xfconf)
      # shellcheck disable=SC2016 # expanded by the session's shell
      session='HOME="$2/home" XDG_CONFIG_HOME="$2/home/.config" xfce4-panel >"$2/panel.log" 2>&1 &
        for _ in $(seq 300); do
          dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames 2>/dev/null |
            grep -q "\"org.kde.StatusNotifierWatcher\"" && break
          sleep 0.1
        done
        '"$session"
      ;;
  esac
  local port
  port="$(free_port)"
  XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_RUNTIME_DIR="$dir/runtime" \
    QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$port" \
    setsid dbus-run-session --config-file="$("$ROOT/e2e/bus_config" "$dir/bus" "${services[@]}")" \
    -- bash -c "$session" session "$PROGRAM" "$dir" >"$dir/program.log" 2>&1 &
  SESSION_PID=$!
  wait_for 60 "the program" test -s "$dir/app.pid" 2>>"$dir/setup.log" || fail "the program did not start"
  local pid
  pid="$(cat "$dir/app.pid")"
  timeout 120 node "$BENCH/memory_growth.mjs" --port "$port" --mode "$mode" --focus-minutes "$FOCUS_MINUTES" \
    >>"$dir/setup.log" 2>&1 || fail "the timer did not start: $(tail -n 3 "$dir/setup.log" | tr '\n' ' ')"
  sleep "$WARM_UP"
  local start=$SECONDS now
  : >"$dir/samples"
  while :; do
    now=$((SECONDS - start))
    kill -0 "$pid" 2>/dev/null || fail "the program ended after $now s of measuring"
    echo "$now $(sample "$pid")" >>"$dir/samples"
    [ "$now" -lt "$SPAN" ] || break
    sleep "$((EVERY < SPAN - now ? EVERY : SPAN - now))"
  done
  # Each figure's first sample and its least-squares slope, in MiB and MiB per hour.
  awk '{ n++; t[n] = $1; for (i = 2; i <= 4; i++) v[i, n] = $i / 1024 }
    END {
      for (k = 1; k <= n; k++) st += t[k]
      mt = st / n
      for (i = 2; i <= 4; i++) {
        sv = 0; for (k = 1; k <= n; k++) sv += v[i, k]
        mv = sv / n; num = 0; den = 0
        for (k = 1; k <= n; k++) { num += (t[k] - mt) * (v[i, k] - mv); den += (t[k] - mt) ^ 2 }
        printf "%.1f %+.2f ", v[i, 1], (den > 0 ? num / den * 3600 : 0)
      }
      printf "%d\n", n
    }' "$dir/samples" >"$dir/result"
  finish 0
}

echo "memory_growth: ${#COMBINATIONS[@]} combination(s), warm-up $WARM_UP s, measured over $SPAN s every $EVERY s," \
  "focus phase of $FOCUS_MINUTES min; $([ "$SIDE_BY_SIDE" = 0 ] && echo "one after another" || echo "side by side")"
for combination in "${COMBINATIONS[@]}"; do
  dir="$RUN/${combination/:/-}"
  mkdir -p "$dir"
  measure "${combination%%:*}" "${combination#*:}" "$dir" &
  JOBS+=($!)
  [ "$SIDE_BY_SIDE" != 0 ] || wait "$!" || true
done
for job in "${JOBS[@]}"; do wait "$job" || true; done
JOBS=()

printf '%-16s %21s %21s %21s\n' "tray:mode" "heap MiB, per hour" "anon MiB, per hour" "RSS MiB, per hour"
for combination in "${COMBINATIONS[@]}"; do
  dir="$RUN/${combination/:/-}"
  if [ -s "$dir/result" ] && ! grep -q '^error' "$dir/result"; then
    read -r heap heap_rate anon anon_rate rss rss_rate samples <"$dir/result"
    printf '%-16s %10s %+8s/h %10s %+8s/h %10s %+8s/h  (%s samples)\n' "$combination" "$heap" "$heap_rate" \
      "$anon" "$anon_rate" "$rss" "$rss_rate" "$samples"
  else
    printf '%-16s %s\n' "$combination" "$(cat "$dir/result" 2>/dev/null || echo "error: no result")"
  fi
  if [ -n "${KEEP_SAMPLES:-}" ]; then
    mkdir -p "$KEEP_SAMPLES/${combination/:/-}"
    cp "$dir"/samples "$dir"/*.log "$KEEP_SAMPLES/${combination/:/-}/" 2>/dev/null || true
  fi
done
