# shellcheck shell=bash
# Helpers the bench scripts share; sourced, not run.

# Ends a program started with setsid and everything it started (its process group, which bears its id): TERM,
# five seconds to end, then KILL.
stop_group() { # pid
  [ -n "$1" ] || return 0
  kill -TERM -- "-$1" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -KILL -- "-$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
# min/median/max of the numbers on stdin.
spread() { sort -g | awk '{ v[NR] = $1 } END { printf "%s/%s/%s", v[1], v[int((NR + 1) / 2)], v[NR] }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
