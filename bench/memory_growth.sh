#!/usr/bin/env bash
# Whether the program's memory stays flat while a focus phase runs: the heap, anonymous memory and RSS of the main
# process and of the web engine's processes (its renderer, and every other child together), sampled after a
# warm-up and given as growth per hour (the least-squares slope over the samples), for each tray kind and each
# display mode:
#   trays   xembed  trayer's XEmbed tray along the top edge
#           sni     Xfce's panel (xfce4-panel), whose tray shows StatusNotifierItems, on the run's own bus
#           none    no tray at all: the timer is a window of its own, shown
#   modes   menuBar, desktop, lawn
# and with `:popover` after a tray with one (xembed:menuBar:popover), the popover shown through the measurement.
# Each combination runs in a display and on a session bus of its own, with a home, a configuration, a data folder
# and a cache of its own; the display mode and the focus length are saved and the timer started through the
# settings page's bridge (bench/memory_growth.mjs, over Qt WebEngine's remote debugging port, which loads every
# page at start), the popover shown by a second start (which asks the running one to show it), after which nothing
# drives the program. The focus phase is FOCUS_MINUTES long (default 180, the longest there is: it runs through
# the whole measurement); with a shorter one the phases change during it.
# heap is the RSS of the [heap] mapping (glibc's main arena, where the main thread's allocations go; the main
# process only), anon the anonymous memory (every arena, the web engine's own allocators and the JavaScript heap),
# RSS all of it. A renderer's anonymous memory swings by a few MiB as its JavaScript heap collects garbage, so
# for the renderer the growth of its lows (the least anon of each whole ten minutes after the first ten, which
# start right after a forced collection) is given too, and its JavaScript heap after a full collection is read at
# the first sample and at the last.
# Usage: bench/memory_growth.sh [build directory] [tray:mode[:popover]...]   (default all nine and the two
# popover cases, e.g. xembed:menuBar sni:lawn xembed:menuBar:popover)
# Options (environment): WARM_UP seconds before the first sample (default 300), SECONDS_TO_MEASURE (default 3600),
# SAMPLE_EVERY seconds (default 60), SIDE_BY_SIDE=0 runs the combinations one after another instead of all at
# once, FOCUS_MINUTES, TINDREL_PROGRAM another program than the build directory's, KEEP_SAMPLES=<folder> keeps
# each combination's samples (columns under "samples" below, KiB) and logs. For a quick look:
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
  COMBINATIONS+=(xembed:menuBar:popover sni:menuBar:popover)
fi
for combination in "${COMBINATIONS[@]}"; do
  case "$combination" in
    xembed:* | none:*) ;;
    sni:*) command -v xfce4-panel >/dev/null || { echo "memory_growth: sni needs xfce4-panel" >&2; exit 1; } ;;
    *) echo "memory_growth: unknown combination $combination (tray:mode)" >&2; exit 2 ;;
  esac
  case "${combination#*:}" in
    menuBar | desktop | lawn) ;;
    menuBar:popover | desktop:popover | lawn:popover)
      [ "${combination%%:*}" != none ] || { echo "memory_growth: without a tray the timer is always shown" >&2; exit 2; }
      ;;
    *) echo "memory_growth: unknown display mode in $combination (tray:mode[:popover])" >&2; exit 2 ;;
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

# KiB of anonymous memory and of RSS of one process.
anon_rss() { # pid
  awk '/^Anonymous:/ { a = $2 } /^Rss:/ { r = $2 } END { print a + 0, r + 0 }' "/proc/$1/smaps_rollup" 2>/dev/null
}

# The processes below a pid (the web engine's zygotes and what they fork), one a line: "<pid> <kind>", the kind
# "renderer" for a renderer, else "other". A renderer may keep its zygote's command line, so it is also told by
# its parent: the zygote that forks renderers is the one without --no-zygote-sandbox. The web engine rewrites
# some command lines into one string, so arguments are matched as words.
descendants() { # pid [parent's kind]
  local child kind args
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    args=" $(tr '\0' ' ' <"/proc/$child/cmdline" 2>/dev/null) " || continue
    kind=other
    if [[ "$args" == *" --type=renderer "* || "${2:-}" == renderer-zygote ]]; then
      kind=renderer
    elif [[ "$args" == *" --type=zygote "* && "$args" != *" --no-zygote-sandbox "* ]]; then
      kind=renderer-zygote
    fi
    echo "$child ${kind/renderer-zygote/other}"
    descendants "$child" "$kind"
  done
}

# One line of KiB: the main process's heap, anon and RSS, then the renderers' anon and RSS (summed, if the engine
# made more than one), then every other child's together. A child that ends meanwhile counts as nothing.
sample() { # pid
  local heap main child renderer_anon=0 renderer_rss=0 other_anon=0 other_rss=0 anon rss
  heap="$(awk '/^[0-9a-f]+-[0-9a-f]+ / { h = ($NF == "[heap]") } h && /^Rss:/ { s += $2 } END { print s + 0 }' \
    "/proc/$1/smaps" 2>/dev/null)" || return 1
  main="$(anon_rss "$1")" || return 1
  while read -r child kind; do
    read -r anon rss < <(anon_rss "$child" || echo "0 0")
    if [ "$kind" = renderer ]; then
      renderer_anon=$((renderer_anon + anon)) renderer_rss=$((renderer_rss + rss))
    else
      other_anon=$((other_anon + anon)) other_rss=$((other_rss + rss))
    fi
  done < <(descendants "$1")
  echo "$heap $main $renderer_anon $renderer_rss $other_anon $other_rss"
}

# One combination in a display and on a bus of its own; writes "<heap> <anon> <rss>" start/growth figures, or an
# error line, to <folder>/result.
measure() { # tray mode[:popover] folder
  local tray="$1" mode="${2%%:*}" popover=no dir="$3"
  [ "$2" = "${2%:popover}" ] || popover=yes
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
  mkdir -p "$dir/config" "$dir/data" "$dir/runtime" "$dir/home" "$dir/cache"
  chmod 700 "$dir/runtime"
  # Nothing of the user's home: the web engine keeps its profile and cache under these.
  export HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache" \
    XDG_RUNTIME_DIR="$dir/runtime"
  start_xvfb "$dir" 1440x900 >>"$dir/setup.log" 2>&1 || fail "no display"
  # The session's script gets the program as $1 and the folder as $2, and notes the program's id and its bus.
  # shellcheck disable=SC2016 # expanded by the session's shell
  local session='echo "$DBUS_SESSION_BUS_ADDRESS" >"$2/bus_address"; echo $$ >"$2/app.pid"; exec "$1"' services=()
  case "$tray" in
    xembed)
      start_tray_panel "$dir" top 24 >>"$dir/setup.log" 2>&1 || fail "no trayer"
      set_work_area "0, 24, 1440, 876" >>"$dir/setup.log" 2>&1 || fail "no work area"
      ;;
    sni)
      # The panel shares the program's bus, as its tray is the StatusNotifierWatcher.
      services=(org.xfce.Xfconf)
      # shellcheck disable=SC2016 # expanded by the session's shell
      session='XDG_CONFIG_HOME="$2/home/.config" xfce4-panel >"$2/panel.log" 2>&1 &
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
  QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$port" \
    setsid dbus-run-session --config-file="$("$ROOT/e2e/bus_config" "$dir/bus" "${services[@]}")" \
    -- bash -c "$session" session "$PROGRAM" "$dir" >"$dir/program.log" 2>&1 &
  SESSION_PID=$!
  wait_for 60 "the program" test -s "$dir/app.pid" 2>>"$dir/setup.log" || fail "the program did not start"
  local pid
  pid="$(cat "$dir/app.pid")"
  timeout 120 node "$BENCH/memory_growth.mjs" --port "$port" --mode "$mode" --focus-minutes "$FOCUS_MINUTES" \
    >>"$dir/setup.log" 2>&1 || fail "the timer did not start: $(tail -n 3 "$dir/setup.log" | tr '\n' ' ')"
  if [ "$popover" = yes ]; then
    # A second start asks the running one to show its popover, then ends.
    DBUS_SESSION_BUS_ADDRESS="$(cat "$dir/bus_address")" timeout 60 "$PROGRAM" >>"$dir/setup.log" 2>&1 ||
      fail "the second start that shows the popover failed"
    wait_for 30 "the popover" window_shown '^Tindrel Timer$' 2>>"$dir/setup.log" || fail "the popover did not show"
  fi
  sleep "$WARM_UP"
  # The renderer's JavaScript heap after a full collection, in KiB: at the first sample and at the last.
  js_heap() { timeout 120 node "$BENCH/memory_growth.mjs" --port "$port" --js-heap 2>>"$dir/setup.log" || echo "?"; }
  local start=$SECONDS now js_first js_last
  js_first="$(js_heap)"
  : >"$dir/samples"
  while :; do
    now=$((SECONDS - start))
    kill -0 "$pid" 2>/dev/null || fail "the program ended after $now s of measuring"
    [ "$popover" = no ] || window_shown '^Tindrel Timer$' >/dev/null 2>&1 ||
      fail "the popover hid after $now s of measuring"
    echo "$now $(sample "$pid")" >>"$dir/samples"
    [ "$now" -lt "$SPAN" ] || break
    sleep "$((EVERY < SPAN - now ? EVERY : SPAN - now))"
  done
  js_last="$(js_heap)"
  # Each figure's first sample and its least-squares slope, in MiB and MiB per hour, a line per process; for the
  # renderer also the slope of its lows (the least anon of each ten minutes, which the garbage collector's swings
  # leave out; from the second ten minutes, as the first sample follows a forced collection, to the last whole
  # ten, "-" for a span too short to have two). Columns of the samples: seconds, main heap, anon, RSS, renderer anon, RSS, others' anon, RSS.
  awk -v js_first="$js_first" -v js_last="$js_last" -v whole=$((SPAN / 600 * 600)) '
    function slope(x, y, m,   k, sx, sy, num, den) {
      for (k = 1; k <= m; k++) { sx += x[k]; sy += y[k] }
      sx /= m; sy /= m
      for (k = 1; k <= m; k++) { num += (x[k] - sx) * (y[k] - sy); den += (x[k] - sx) ^ 2 }
      return den > 0 ? num / den * 3600 : 0
    }
    function figure(column,   k, y) {
      for (k = 1; k <= n; k++) y[k] = v[column, k]
      return sprintf("%.1f %+.2f", y[1], slope(t, y, n))
    }
    {
      n++; t[n] = $1; for (i = 2; i <= 8; i++) v[i, n] = $i / 1024
      w = int($1 / 600)
      if (w >= 1 && $1 < whole && (!(w in low) || v[5, n] < low[w])) { low[w] = v[5, n]; low_t[w] = $1 }
    }
    END {
      m = 0; for (w in low) { m++; lx[m] = low_t[w]; ly[m] = low[w] }
      print "main", figure(2), figure(3), figure(4), "-"
      print "renderer", "- -", figure(5), figure(6), (m >= 2 ? sprintf("%+.2f", slope(lx, ly, m)) : "-")
      print "others", "- -", figure(7), figure(8), "-"
      print "js", js_first, js_last
      print "samples", n
    }' "$dir/samples" >"$dir/result"
  finish 0
}

echo "memory_growth: ${#COMBINATIONS[@]} combination(s), warm-up $WARM_UP s, measured over $SPAN s every $EVERY s," \
  "focus phase of $FOCUS_MINUTES min; $([ "$SIDE_BY_SIDE" = 0 ] && echo "one after another" || echo "side by side")"
for combination in "${COMBINATIONS[@]}"; do
  dir="$RUN/${combination//:/-}"
  mkdir -p "$dir"
  measure "${combination%%:*}" "${combination#*:}" "$dir" &
  JOBS+=($!)
  [ "$SIDE_BY_SIDE" != 0 ] || wait "$!" || true
done
for job in "${JOBS[@]}"; do wait "$job" || true; done
JOBS=()

printf '%-24s %-9s %19s %19s %19s %9s\n' "tray:mode" "process" "heap MiB, per hour" "anon MiB, per hour" \
  "RSS MiB, per hour" "lows/h"
for combination in "${COMBINATIONS[@]}"; do
  dir="$RUN/${combination//:/-}"
  if [ -s "$dir/result" ] && ! grep -q '^error' "$dir/result"; then
    shown="$combination"
    while read -r process heap heap_rate anon anon_rate rss rss_rate lows; do
      case "$process" in
        js) js="$heap $heap_rate" ;;
        samples) samples="$heap" ;;
        *)
          printf '%-24s %-9s %8s %+8s/h %8s %+8s/h %8s %+8s/h %9s\n' "$shown" "$process" "$heap" \
            "$heap_rate" "$anon" "$anon_rate" "$rss" "$rss_rate" "$lows"
          shown=""
          ;;
      esac
    done <"$dir/result"
    read -r js_first js_last <<<"$js"
    printf '%-24s %-9s JavaScript heap after a collection: %s KiB first, %s KiB last (%s samples)\n' "" "" \
      "$js_first" "$js_last" "$samples"
  else
    printf '%-24s %s\n' "$combination" "$(cat "$dir/result" 2>/dev/null || echo "error: no result")"
  fi
  if [ -n "${KEEP_SAMPLES:-}" ]; then
    mkdir -p "$KEEP_SAMPLES/${combination//:/-}"
    cp "$dir"/samples "$dir"/*.log "$dir"/result "$KEEP_SAMPLES/${combination//:/-}/" 2>/dev/null || true
  fi
done
