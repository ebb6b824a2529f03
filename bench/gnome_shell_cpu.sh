#!/usr/bin/env bash
# What Tindrel's tray item costs GNOME Shell: the shell's own CPU (% of one core) with no item, with Tindrel idle
# and with its timer running, all in one run of one shell, and how often the item tells the shell about a new icon.
# Against what: the same shell with a bare reference item (bench/reference_tray_item.js) whose icon changes as
# often, so that the shell's own price for a changing icon shows apart from what Tindrel's item adds to it.
# The shell runs headless: Xvfb with GLX at 1366 x 768, `gnome-shell --x11 --replace` on software GL, on a session
# bus of its own and a second private bus as the system bus (the shell asks it for the login manager), with the
# AppIndicator extension switched on through gsettings before it starts. Its log is searched for JS errors.
#   alone     the shell with the extension, no item
#   idle      Tindrel running, every window hidden, its tray pet animating
#   seconds   the shell alone with its clock showing seconds: a floor for "something in the top bar changes each
#             second"
#   running   the same with a focus phase running (started through the item's menu)
#   reference idle     the reference item at Tindrel's idle NewIcon rate of this run (its median), cycling through
#                      as many frames as Tindrel drew
#   reference running  the same at Tindrel's running rate, with a label that changes each second (with an icon
#                      change, as Tindrel changes both in one frame)
#   alone again        the shell without an item once more, at the end: what drifted in the run
# For each item the bus traffic between the shell and the item is counted by message (per second, and per NewIcon),
# which shows what a change costs on the bus besides the signal itself.
# Each figure is the min/median/max of RUNS spans of SECONDS_TO_MEASURE seconds after WARM_UP seconds.
# Usage: bench/gnome_shell_cpu.sh [build directory]. Defaults RUNS=3 SECONDS_TO_MEASURE=30 WARM_UP=20;
# SHOTS=<folder> keeps screenshots of the idle and the running item, KEEP_LOG=<file> the shell's log,
# KEEP_TRAFFIC=<folder> every span's bus traffic with the item (dbus-monitor's output).
# Needs gnome-shell, gnome-shell-extension-appindicator, xvfb, xdotool, dbus (dbus-monitor, gdbus from
# libglib2.0-bin) and gjs.
set -euo pipefail
# The session bus starts dconf (gsettings writes through it), the accessibility bus and the shell's own helpers,
# nothing else the machine has installed.
[ -n "${TINDREL_RUN_MARK:-}" ] ||
  TINDREL_BUS_SERVICES="ca.desrt.dconf org.a11y.Bus org.gnome.Shell.* org.gnome.ScreenSaver org.gnome.Extensions" \
    exec "$(dirname "${BASH_SOURCE[0]}")/../e2e/private_bus" "$0" "$@"
BENCH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=bench/lib.sh
source "$BENCH/lib.sh"
BUILD_DIR="$(cd "${1:-build}" && pwd)"
PROGRAM="${TINDREL_PROGRAM:-$BUILD_DIR/tindrel}"
RUNS="${RUNS:-3}"
SPAN="${SECONDS_TO_MEASURE:-30}"
WARM_UP="${WARM_UP:-20}"
EXTENSION="ubuntu-appindicators@ubuntu.com"
for tool in gnome-shell Xvfb xdotool dbus-daemon dbus-monitor gdbus gsettings gjs; do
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
  stop_group "$APP_PID"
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
  if [ -n "${KEEP_TRAFFIC:-}" ]; then mkdir -p "$KEEP_TRAFFIC" && cp "$WORK"/*.bus "$KEEP_TRAFFIC" 2>/dev/null || true; fi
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

# The shell's login-manager proxy wants a system bus: a private one, which starts no service, stands in.
dbus-daemon --config-file="$("$BENCH/../e2e/bus_config" "$WORK/system-bus-config")" --nofork --print-address=4 \
  4>"$WORK/system-bus" >/dev/null 2>&1 &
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

# "<task id> <CPU nanoseconds>" of every thread of the shell so far, from the scheduler (exact, where the clock
# ticks of /proc/<pid>/stat come in 10 ms steps).
shell_threads() {
  local run_time
  for task in /proc/"$SHELL_PID"/task/*; do
    read -r run_time _ <"$task/schedstat" 2>/dev/null || continue
    echo "${task##*/} $run_time"
  done
}
# The shell's CPU nanoseconds over SPAN seconds, then the span's start and end ("<ns> <start> <end>", in seconds
# since the epoch). The threads are read every half second: a thread born in the span counts whole, and one that
# ends in it (the shell's I/O workers end after some idle seconds) counts up to its last reading, where a sum over
# the threads alive at both ends would drop it and could even come out below zero.
shell_cpu_over_span() {
  local start end
  start="$(date +%s.%N)"
  shell_threads | sed 's/^/first /' >"$WORK/threads"
  local deadline=$(($(date +%s%N) + SPAN * 1000000000))
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    sleep 0.5
    shell_threads >>"$WORK/threads"
  done
  end="$(date +%s.%N)"
  awk -v start="$start" -v end="$end" '
    $1 == "first" { base[$2] = $3; last[$2] = $3; next }
    { if (!($1 in base)) base[$1] = 0; last[$1] = $2 }
    END { for (t in last) ns += last[t] - base[t]; printf "%d %s %s\n", ns, start, end }' "$WORK/threads"
}
# "<shell CPU %> <NewIcon signals/s>" over one span of the row <name>. Every message on the bus is recorded meanwhile
# (the private bus carries little else) and those to or from the item, given by its unique name, are added to the
# row's tally "<count> <message>" in <name>.traffic.
measure_span() { # name [item's unique name]
  local name="$1" item="${2:-}" bus
  bus="$WORK/$1.$(date +%s%N).bus"
  dbus-monitor --session >"$bus" 2>/dev/null &
  MONITOR_PID=$!
  sleep 0.5
  local used start end icons
  read -r used start end <<<"$(shell_cpu_over_span)"
  sleep 0.2
  stop_pid "$MONITOR_PID"
  MONITOR_PID=""
  # Only what the bus carried within the span counts.
  awk -v start="$start" -v end="$end" '
    /^(signal|method call|method return|error) / {
      time = $0; sub(/.* time=/, "", time); sub(/ .*/, "", time); inside = time + 0 >= start && time + 0 < end
    }
    inside' "$bus" >"$bus.span"
  mv "$bus.span" "$bus"
  icons="$(grep -c 'member=NewIcon$' "$bus" || true)"
  [ -z "$item" ] || tally "$item" <"$bus" >>"$WORK/$name.traffic"
  awk -v t="$used" -v s="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" -v n="$icons" \
    'BEGIN { printf "%.3f %.2f\n", 100 * t / 1e9 / s, n / s }'
}
# dbus-monitor's output on stdin: "<count> <message>" for each kind of message from or to the given unique name, a
# kind being "signal <member>", "call <member>" (with the property's name for Get), "return" or "error <name>".
tally() { # unique name
  awk -v item="$1" '
    function done() { if (key != "") n[key]++; key = ""; strings = 0 }
    /^(signal|method call|method return|error) / {
      done()
      sender = $0; sub(/.* sender=/, "", sender); sub(/ .*/, "", sender)
      target = $0; sub(/.* -> destination=/, "", target); sub(/ .*/, "", target)
      if (sender != item && target != item) next
      member = $0; sub(/.*member=/, "", member)
      if ($1 == "signal") key = "signal " member
      else if ($2 == "call") key = "call " member
      else if ($2 == "return") key = "return"
      else { name = $0; sub(/.*error_name=/, "", name); sub(/ .*/, "", name); key = "error " name }
      get = key == "call Get"
      next
    }
    get && key != "" && /^   string "/ {
      # The second string of a Get names the property.
      if (++strings == 2) { value = $0; sub(/^   string /, "", value); gsub(/"/, "", value); key = key " " value }
    }
    END { done(); for (k in n) print n[k], k }'
}

# The item's service, as the watcher lists it ("<bus name>/<path>" or the bus name alone).
item_service() {
  gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems \
    2>/dev/null | grep -o "org.kde.StatusNotifierItem-[0-9]*-[0-9]*\|:[0-9]*\.[0-9]*" | head -1 || true
}
# The service of the given process's item (which names it after the process's id), once the watcher lists it.
service_of() { # pid
  gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems \
    2>/dev/null | grep -o "org.kde.StatusNotifierItem-$1-[0-9]*" | head -1 || true
}
wait_registered() { # pid what
  for _ in $(seq 300); do [ -n "$(service_of "$1")" ] && return 0; sleep 0.1; done
  echo "gnome_shell_cpu: $2 did not register" >&2
  return 1
}
# The unique bus name of the given process's item: the shell talks to that.
item_owner() { # pid
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetNameOwner "$(service_of "$1")" 2>/dev/null | grep -o ":[0-9]*\.[0-9]*"
}
# Whether the shell reads the icon of the given process's item within four seconds, as it does after each change it
# takes up. The watcher lists an item even where the extension gave it up while setting it up (it logs "While
# initalizing proxy ..." then, now and then when an item comes right after another left): such an item is not shown
# and costs the shell nothing.
shown() { # pid
  local owner
  owner="$(item_owner "$1")"
  [ -n "$owner" ] || return 1
  timeout 4 dbus-monitor --session "type='method_call',destination='$owner',member='Get'" >"$WORK/shown" 2>/dev/null ||
    true
  grep -q 'member=Get$' "$WORK/shown"
}
start_timer() { # through the item's menu: entry 3 is "Start"
  local service
  service="$(item_service)"
  gdbus call --session --dest "$service" --object-path /MenuBar --method com.canonical.dbusmenu.Event \
    3 clicked '<0>' 0 >/dev/null
}

# A row of RUNS spans: "<key> <median CPU %> <median NewIcon/s>" goes to the results.
row() { # key label [item's unique name]
  local key="$1" label="$2"
  : >"$WORK/$key.runs"
  : >"$WORK/$key.traffic"
  local from
  from="$(wc -l <"$WORK/shell.log")"
  for _ in $(seq "$RUNS"); do measure_span "$key" "${3:-}" >>"$WORK/$key.runs"; done
  # The JS errors the shell logged while the row was measured (not while an item came or went).
  echo "$label: $(tail -n +$((from + 1)) "$WORK/shell.log" | grep -c "$JS_ERRORS" || true)" >>"$WORK/row-errors"
  # The shell reads the icon's name again for each change it takes up: it takes up fewer than it is told of when
  # they come faster than it redraws.
  local reloads
  reloads="$(awk -v s=$((RUNS * SPAN)) '$2 == "call" && $3 == "Get" && $4 == "IconName" { n += $1 } END { print n / s }' \
    "$WORK/$key.traffic")"
  echo "$key $(cut -d' ' -f1 "$WORK/$key.runs" | median) $(cut -d' ' -f2 "$WORK/$key.runs" | median) $reloads" \
    >>"$RESULTS"
  printf '%-8s shell CPU %s %% of one core, NewIcon %s/s (min/median/max of %s x %s s)\n' "$label" \
    "$(cut -d' ' -f1 "$WORK/$key.runs" | spread)" "$(cut -d' ' -f2 "$WORK/$key.runs" | spread)" "$RUNS" "$SPAN"
  [ -n "${3:-}" ] || return 0
  # What travelled between the shell and the item, per second over every span, most frequent first.
  awk -v s=$((RUNS * SPAN)) '
    { count = $1; $1 = ""; sub(/^ /, ""); n[$0] += count; all += count }
    END {
      for (k in n) printf "%s, %s %.2f/s\n", n[k], k, n[k] / s
      if (n["signal NewIcon"] > 0) printf "0, all messages %.2f/s, %.1f per NewIcon\n", all / s, all / n["signal NewIcon"]
    }' "$WORK/$key.traffic" | sort -t, -k1,1 -rn | cut -d, -f2- | paste -sd, - | sed 's/,/, /g; s/^/         bus:/'
}
value() { awk -v k="$1" -v f="$2" '$1 == k { print $f }' "$RESULTS"; }
ratio() { # key against-key
  awk -v a="$(value "$1" 2)" -v b="$(value "$2" 2)" 'BEGIN { if (a != "" && b > 0) printf "%.2f", a / b; else printf "-" }'
}
# Milliseconds of shell CPU above the shell alone for each NewIcon, and for each icon the shell took up (read its
# name again), of a row.
per_icon() { # key
  awk -v a="$(value "$1" 2)" -v b="$(value alone 2)" -v r="$(value "$1" 3)" -v l="$(value "$1" 4)" \
    'BEGIN { if (r > 0 && l > 0) printf "%.1f/%.1f ms", 10 * (a - b) / r, 10 * (a - b) / l; else printf "-" }'
}
RESULTS="$WORK/results"
: >"$RESULTS"
: >"$WORK/row-errors"
JS_ERRORS='JS ERROR\|Gjs-CRITICAL\|JS WARNING'

sleep "$WARM_UP"
row alone alone

gsettings set org.gnome.desktop.interface clock-show-seconds true
sleep 3
row seconds seconds
gsettings set org.gnome.desktop.interface clock-show-seconds false

setsid "$PROGRAM" >"$WORK/program.log" 2>&1 &
APP_PID=$!
wait_registered "$APP_PID" "the item" || { cat "$WORK/program.log" >&2; exit 1; }
sleep "$WARM_UP"
shown "$APP_PID" || { echo "gnome_shell_cpu: the shell does not show the item" >&2; exit 1; }
shoot() { [ -z "${SHOTS:-}" ] || { mkdir -p "$SHOTS" && import -window root "$SHOTS/$1.png" 2>/dev/null || true; }; }
shoot shell-idle
row idle idle "$(item_owner "$APP_PID")"

start_timer
sleep 2
row running running "$(item_owner "$APP_PID")"
shoot shell-running
stop_app

# The reference item changes its icon as often as Tindrel's did in this run (2/s and 5/s where it sent none), among
# as many frames as Tindrel wrote for the hosts to load by name.
frames="$(find "$XDG_RUNTIME_DIR/com.tindrel.desktop/tray-icons" -maxdepth 1 -name '*.png' 2>/dev/null | wc -l)"
[ "$frames" -ge 2 ] || frames=8
# The rate is taken from the median time between two of Tindrel's NewIcon signals, not from their count: the
# extension takes up the changes of an item that sends one within 200 ms of the last as one, so a rate counted over
# a span, a little off, could put the reference on the other side of that line. (The gaps between spans are few and
# the median leaves them out.)
rate_of() { # key
  cat "$WORK/$1".*.bus 2>/dev/null | awk '
    / member=NewIcon$/ { time = $0; sub(/.* time=/, "", time); sub(/ .*/, "", time)
      if (last != "" && time - last < 5) print time - last; last = time }' | median |
    awk '{ if ($1 > 0) printf "%.3f", 1 / $1 }'
}
idle_rate="$(rate_of idle || true)" running_rate="$(rate_of running || true)"
awk -v r="$idle_rate" 'BEGIN { exit !(r > 0) }' || idle_rate=2
awk -v r="$running_rate" 'BEGIN { exit !(r > 0) }' || running_rate=5
echo "reference item: $frames frames, NewIcon ${idle_rate}/s idle, ${running_rate}/s running with a label each second" \
  "(Tindrel's median gaps between two NewIcon)"
reference_row() { # key label rate label-rate
  # Not while the shell still takes the last item down; and again (three times at most) where the shell gave it up.
  for _ in $(seq 50); do [ -z "$(item_service)" ] && break; sleep 0.1; done
  sleep 2
  for try in 1 2 3; do
    GIO_USE_VFS=local setsid gjs "$BENCH/reference_tray_item.js" --theme-path "$XDG_RUNTIME_DIR/reference-tray-icons" \
      --frames "$frames" --rate "$3" --label-rate "$4" >"$WORK/reference.log" 2>&1 &
    APP_PID=$!
    wait_registered "$APP_PID" "the reference item" || { cat "$WORK/reference.log" >&2; exit 1; }
    sleep 2
    shown "$APP_PID" && break
    echo "gnome_shell_cpu: the shell does not show the reference item (start $try)" >&2
    stop_app
    [ "$try" -lt 3 ] || exit 1
    sleep 2
  done
  sleep "$WARM_UP"
  shoot "shell-$1"
  row "$1" "$2" "$(item_owner "$APP_PID")"
  stop_app
}
reference_row ref-idle "reference idle" "$idle_rate" 0
reference_row ref-running "reference running" "$running_rate" 1

for _ in $(seq 50); do [ -z "$(item_service)" ] && break; sleep 0.1; done
sleep 5
row again "alone again"

echo "shell CPU against the shell alone (medians): idle $(ratio idle alone)x (goal 2x), running $(ratio running alone)x (goal 3x)"
echo "shell CPU against the reference item at the same rates (medians): idle $(ratio idle ref-idle)x, running" \
  "$(ratio running ref-running)x"
echo "the reference item against the shell alone (medians): idle $(ratio ref-idle alone)x, running" \
  "$(ratio ref-running alone)x; the clock with seconds: $(ratio seconds alone)x; alone again: $(ratio again alone)x"
echo "shell CPU above the shell alone per NewIcon/per icon taken up: idle $(per_icon idle), running" \
  "$(per_icon running), reference idle $(per_icon ref-idle), reference running $(per_icon ref-running) (running" \
  "rows include the label); per clock second: $(awk -v a="$(value seconds 2)" -v b="$(value alone 2)" \
    'BEGIN { printf "%.1f ms", 10 * (a - b) }')"
errors="$(grep -c "$JS_ERRORS" "$WORK/shell.log" || true)"
echo "the shell's log: $errors JS errors and warnings; while the rows were measured: $(paste -sd, "$WORK/row-errors" |
  sed 's/,/, /g')"
# The same message at other times counts once; the first line of its stack says where it comes from.
awk '
  /JS ERROR|JS WARNING|Gjs-CRITICAL/ { if (m != "") print m; m = $0; sub(/^.*\*\* *: [0-9:.]*: /, "", m); next }
  m != "" { print m " at " $0; m = "" }
  END { if (m != "") print m }' "$WORK/shell.log" | sort | uniq -c | sort -rn | head -5 || true
# The extension logs what it cannot do with an item (an icon it cannot find, a property it cannot read) as its own
# warnings, not as JS errors.
warnings="$(grep -c 'AppIndicators-WARNING\|AppIndicators-CRITICAL' "$WORK/shell.log" || true)"
echo "the AppIndicator extension's warnings: $warnings"
grep 'AppIndicators-WARNING\|AppIndicators-CRITICAL' "$WORK/shell.log" | sed 's/^.*AppIndicators-//' | sort | uniq -c |
  sort -rn | head -5 || true
