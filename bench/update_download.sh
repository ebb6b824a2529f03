#!/usr/bin/env bash
# Memory and responsiveness of the program while it downloads, verifies and installs a large update: a copy of
# the program (a test build: its updater hooks point it at a loopback HTTPS server) is offered an update of
# SIZE_MB megabytes and installs it through its update page. Prints the program's peak and final resident
# memory, and the longest the program's main thread left a page round trip unanswered during the download.
# Usage: bench/update_download.sh [build directory]   (SIZE_MB=300 by default)
set -euo pipefail
# A session bus of its own that ends with the measurement.
[ -n "${TINDREL_RUN_MARK:-}" ] || exec "$(dirname "${BASH_SOURCE[0]}")/../e2e/private_bus" "$0" "$@"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$(cd "${1:-build}" && pwd)"
PROGRAM="$BUILD_DIR/tindrel"
[ -x "$PROGRAM" ] || { echo "update_download: $PROGRAM is missing; build first" >&2; exit 1; }

WORK="$(mktemp -d /tmp/tindrel-update-bench.XXXXXX)"
. "$ROOT/e2e/desktop.sh"
XVFB_PID=""
cleanup() {
  stop_processes "$XVFB_PID"
  rm -rf "$WORK"
}
trap cleanup EXIT
start_xvfb "$WORK" 1280x800
node "$ROOT/bench/update_download.mjs" --program "$PROGRAM" --display "$DISPLAY" --size-mb "${SIZE_MB:-300}"
