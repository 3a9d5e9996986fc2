#!/usr/bin/env bash
# Runs the real program once under a virtual display against the simulator,
# inside the private test network: it must find the hub and every mixer, show
# its window, and end cleanly when asked. Keeps a screenshot of the window.
#   app-smoke-test.sh KESTROW KESTROW_SIM KESTROW_SCREENSHOT SCREENSHOT.png
set -euo pipefail
app=$1 sim=$2 grab=$3 screenshot=$4
mixers=4

if [[ $(ip -o link show 2>/dev/null | grep -c kestrow0) -eq 0 ]]; then
  echo "app-smoke-test: not inside the private test network; refusing to broadcast" >&2
  exit 1
fi
if ! command -v Xvfb >/dev/null; then
  echo "app-smoke-test: Xvfb is not installed (scripts/setup.sh test installs it); skipped"
  exit 77
fi

# libxkbcommon-x11 reads its keymap names with strndup past their end, which
# strict string checks take for an overflow of ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}strict_string_checks=0"

work=$(mktemp -d)
# The desktop's D-Bus library keeps a buffer for the life of the process.
printf 'leak:libdbus-1.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:-}${LSAN_OPTIONS:+:}suppressions=$work/lsan.supp"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and tells it on the descriptor.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 display <&"$displayfd" || { echo "app-smoke-test: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"

port=$((20000 + RANDOM % 20000))
"$sim" --mixers "$mixers" --port "$port" --verbose >"$work/sim.log" 2>&1 &
pids+=($!)

QT_QPA_PLATFORM=xcb KESTROW_DATA_DIR="$work/data" QT_LOGGING_RULES='kestrow.*.debug=true' \
  "$app" --udp-port "$port" >"$work/app.log" 2>&1 &
app_pid=$!

# The program asks every mixer it has heard of for its levels.
found() {
  for ((m = 1; m <= mixers; m++)); do
    grep -q "received type .* for 0x01$(printf %02X "$m")" "$work/sim.log" || return 1
  done
}
for _ in $(seq 1 600); do
  found && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if ! found; then
  echo "app-smoke-test: the program did not reach every simulated mixer" >&2
  cat "$work/app.log" "$work/sim.log" >&2
  exit 1
fi

# The launch fade ends about three seconds after the start.
sleep 4
QT_QPA_PLATFORM=xcb "$grab" "$screenshot"
echo "app-smoke-test: screenshot in $screenshot"

kill -TERM "$app_pid"
if ! wait "$app_pid"; then
  echo "app-smoke-test: the program did not end cleanly" >&2
  cat "$work/app.log" >&2
  exit 1
fi
grep -q "Asked to end" "$work/app.log"
