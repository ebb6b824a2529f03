#!/usr/bin/env bash
# What Tindrel's tray item costs GNOME Shell: the shell's own CPU (% of one core) with no item, with Tindrel idle
# and with its timer running, all in one run of one shell, and how often the item tells the shell about a new icon.
# The shell runs headless: Xvfb with GLX at 1366 x 768, `gnome-shell --x11 --replace` on software GL, on a session
# bus of its own and a second private bus as the system bus (the shell asks it for the login manager), with the
# AppIndicator extension switched on through gsettings before it starts. Its log is searched for JS errors.
#   alone     the shell with the extension, no item
#   idle      Tindrel running, every window hidden, its tray pet animating
#   running   the same with a focus phase running (started through the item's menu)
# Each figure is the min/median/max of RUNS spans of SECONDS_TO_MEASURE seconds after WARM_UP seconds.
# Usage: bench/gnome_shell_cpu.sh [build directory]. Defaults RUNS=3 SECONDS_TO_MEASURE=30 WARM_UP=20;
# SHOTS=<folder> keeps screenshots of the idle and the running item, KEEP_LOG=<file> the shell's log.
# Needs gnome-shell, gnome-shell-extension-appindicator, xvfb, xdotool and dbus (dbus-monitor, gdbus from
# libglib2.0-bin).
set -euo pipefail
[ -n "${TINDREL_RUN_MARK:-}" ] || exec "$(dirname "${BASH_SOURCE[0]}")/../e2e/private_bus" "$0" "$@"
BUILD_DIR="$(cd "${1:-build}" && pwd)"
PROGRAM="${TINDREL_PROGRAM:-$BUILD_DIR/tindrel}"
RUNS="${RUNS:-3}"
SPAN="${SECONDS_TO_MEASURE:-30}"
WARM_UP="${WARM_UP:-20}"
EXTENSION="ubuntu-appindicators@ubuntu.com"
for tool in gnome-shell Xvfb xdotool dbus-daemon dbus-monitor gdbus gsettings; do
  command -v "$tool" >/dev/null || { echo "gnome_shell_cpu: $tool is missing" >&2; exit 1; }
done
[ -x "$PROGRAM" ] || { echo "gnome_shell_cpu: $PROGRAM is missing" >&2; exit 1; }

WORK="$(mktemp -d /tmp/tindrel-shell-cpu.XXXXXX)"
XVFB_PID="" SYSTEM_BUS_PID="" SHELL_PID="" APP_PID="" MONITOR_PID=""
stop_pid() { # pid
  [ -n "$1" ] || return 0
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
stop_app() {
  if [ -n "$APP_PID" ]; then
    kill -TERM -- "-$APP_PID" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
  fi
  APP_PID=""
}
# What the shell started on its own (the input method daemon, services of the bus) carries this run's mark: each
# is ended by its id, before the bus that dbus-run-session ends after this script.
end_leftovers() {
  [ -n "${TINDREL_RUN_MARK:-}" ] || return 0
  local pid parent left=()
  for pid in $(grep -lsxz "TINDREL_RUN_MARK=$TINDREL_RUN_MARK" /proc/[0-9]*/environ |
    sed -n 's|^/proc/\([0-9]*\)/environ$|\1|p'); do
    parent="$(ps -o ppid= -p "$pid" 2>/dev/null | tr -d ' ' || true)"
    # This script, its own pipelines, dbus-run-session and its bus stay.
    [ "$pid" = "$$" ] || [ "$pid" = "$PPID" ] || [ "$parent" = "$$" ] || [ "$parent" = "$PPID" ] && continue
    left+=("$pid")
  done
  [ "${#left[@]}" -gt 0 ] || return 0
  kill -TERM "${left[@]}" 2>/dev/null || true
  for _ in $(seq 30); do
    local alive=0
    for pid in "${left[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ "$alive" -eq 0 ] && break
    sleep 0.1
  done
  kill -KILL "${left[@]}" 2>/dev/null || true
}
cleanup() {
  stop_app
  stop_pid "$MONITOR_PID"
  stop_pid "$SHELL_PID"
  stop_pid "$SYSTEM_BUS_PID"
  end_leftovers
  stop_pid "$XVFB_PID"
  if [ -n "${KEEP_LOG:-}" ]; then cp "$WORK/shell.log" "$KEEP_LOG" 2>/dev/null || true; fi
  # The document portal mounts a file system in the runtime folder; it goes with the portal, or here.
  fusermount -u "$WORK/runtime/doc" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

mkdir -p "$WORK/home/config" "$WORK/home/data" "$WORK/home/cache" "$WORK/runtime"
chmod 700 "$WORK/runtime"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/config" XDG_DATA_HOME="$WORK/home/data"
export XDG_CACHE_HOME="$WORK/home/cache" XDG_RUNTIME_DIR="$WORK/runtime"
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=x11 GSETTINGS_BACKEND=dconf LIBGL_ALWAYS_SOFTWARE=1
unset WAYLAND_DISPLAY

exec 3>"$WORK/display"
Xvfb -displayfd 3 -noreset -screen 0 1366x768x24 +extension GLX -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
export DISPLAY=":$(tr -d '[:space:]' <"$WORK/display")"

# The shell's login-manager proxy wants a system bus: a private one stands in.
dbus-daemon --session --nofork --print-address=4 4>"$WORK/system-bus" >/dev/null 2>&1 &
SYSTEM_BUS_PID=$!
for _ in $(seq 100); do [ -s "$WORK/system-bus" ] && break; sleep 0.05; done
export DBUS_SYSTEM_BUS_ADDRESS="$(head -1 "$WORK/system-bus")"

# Services the bus starts (dconf among them) get this run's folders, or gsettings would write to the real home.
dbus-update-activation-environment HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR DISPLAY \
  XDG_CURRENT_DESKTOP DBUS_SYSTEM_BUS_ADDRESS
gsettings set org.gnome.shell disable-user-extensions false
gsettings set org.gnome.shell enabled-extensions "['$EXTENSION']"
gsettings set org.gnome.shell welcome-dialog-last-shown-version '999' 2>/dev/null || true

gnome-shell --x11 --replace >"$WORK/shell.log" 2>&1 &
SHELL_PID=$!
watcher_up() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher 2>/dev/null | grep -q true
}
for _ in $(seq 600); do watcher_up && break; sleep 0.1; done
watcher_up || { echo "gnome_shell_cpu: the shell's StatusNotifierWatcher did not start" >&2; tail -20 "$WORK/shell.log" >&2; exit 1; }
sleep 2
xdotool key Escape # out of the overview the shell starts in

# "<CPU nanoseconds>" of every thread of the shell so far, from the scheduler.
shell_time() {
  local total=0 run_time
  for task in /proc/"$SHELL_PID"/task/*; do
    read -r run_time _ <"$task/schedstat" 2>/dev/null || continue
    total=$((total + run_time))
  done
  echo "$total"
}
# "<shell CPU %> <NewIcon signals/s>" over one span.
measure_span() {
  : >"$WORK/signals"
  dbus-monitor --session "type='signal',interface='org.kde.StatusNotifierItem',member='NewIcon'" \
    >"$WORK/signals" 2>/dev/null &
  MONITOR_PID=$!
  sleep 0.5
  local before after icons
  before="$(shell_time)"
  sleep "$SPAN"
  after="$(shell_time)"
  stop_pid "$MONITOR_PID"
  MONITOR_PID=""
  icons="$(grep -c 'member=NewIcon' "$WORK/signals" || true)"
  awk -v t=$((after - before)) -v s="$SPAN" -v n="$icons" 'BEGIN { printf "%.3f %.2f\n", 100 * t / 1e9 / s, n / s }'
}
spread() { sort -g | awk '{ v[NR] = $1 } END { printf "%s/%s/%s", v[1], v[int((NR + 1) / 2)], v[NR] }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The item's service, as the watcher lists it ("<bus name>/<path>" or the bus name alone).
item_service() {
  gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems \
    2>/dev/null | grep -o "org.kde.StatusNotifierItem-[0-9]*-[0-9]*\|:[0-9]*\.[0-9]*" | head -1
}
start_timer() { # through the item's menu: entry 3 is "Start"
  local service
  service="$(item_service)"
  gdbus call --session --dest "$service" --object-path /MenuBar --method com.canonical.dbusmenu.Event \
    3 clicked '<0>' 0 >/dev/null
}

figure() { # name, then runs of measure_span
  local name="$1"
  cut -d' ' -f1 "$WORK/$name.runs" | median >"$WORK/$name.median"
  printf '%-8s shell CPU %s %% of one core, NewIcon %s/s (min/median/max of %s x %s s)\n' "$name" \
    "$(cut -d' ' -f1 "$WORK/$name.runs" | spread)" "$(cut -d' ' -f2 "$WORK/$name.runs" | spread)" "$RUNS" "$SPAN"
}

sleep "$WARM_UP"
: >"$WORK/alone.runs"
for _ in $(seq "$RUNS"); do measure_span >>"$WORK/alone.runs"; done
figure alone

setsid "$PROGRAM" >"$WORK/program.log" 2>&1 &
APP_PID=$!
for _ in $(seq 300); do [ -n "$(item_service)" ] && break; sleep 0.1; done
[ -n "$(item_service)" ] || { echo "gnome_shell_cpu: the item did not register" >&2; cat "$WORK/program.log" >&2; exit 1; }
sleep "$WARM_UP"
shoot() { [ -z "${SHOTS:-}" ] || { mkdir -p "$SHOTS" && import -window root "$SHOTS/$1.png" 2>/dev/null || true; }; }
shoot shell-idle
: >"$WORK/idle.runs"
for _ in $(seq "$RUNS"); do measure_span >>"$WORK/idle.runs"; done
figure idle

start_timer
sleep 2
: >"$WORK/running.runs"
for _ in $(seq "$RUNS"); do measure_span >>"$WORK/running.runs"; done
figure running
shoot shell-running
stop_app

ratio() { awk -v a="$(cat "$WORK/$1.median")" -v b="$(cat "$WORK/alone.median")" \
  'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
echo "shell CPU against the shell alone (medians): idle $(ratio idle)x (goal 2x), running $(ratio running)x (goal 3x)"
errors="$(grep -c 'JS ERROR\|Gjs-CRITICAL\|JS WARNING' "$WORK/shell.log" || true)"
echo "the shell's log: $errors JS errors and warnings"
grep 'JS ERROR\|Gjs-CRITICAL\|JS WARNING' "$WORK/shell.log" | sort | uniq -c | sort -rn | head -5 || true
