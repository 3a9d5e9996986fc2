#!/usr/bin/env bash
# Tries Kestrow without hardware: builds it, then starts the simulator (a hub and
# a few mixers) and the program together in a private network namespace made for
# them, so nothing they broadcast leaves it; the window still opens on this
# desktop. The trial keeps its own session, apart from the user's real one.
#   scripts/try-it.sh [--mixers N] [program options]
set -euo pipefail
cd "$(dirname "$0")/.."

mixers=4
if [[ "${1:-}" == "--mixers" ]]; then
  mixers=$2
  shift 2
fi

if [[ "${KESTROW_TRY_INSIDE:-}" != 1 ]]; then
  scripts/setup.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROW_BUILD_TESTS=OFF -DKESTROW_BUILD_BENCH=OFF
  cmake --build build
  export KESTROW_TRY_INSIDE=1
  export KESTROW_DATA_DIR="${KESTROW_DATA_DIR:-${XDG_STATE_HOME:-$HOME/.local/state}/kestrow-try-it}"
  # The window goes to this desktop's display, whatever the test network would choose.
  if [[ -z "${QT_QPA_PLATFORM:-}" ]]; then
    if [[ -n "${DISPLAY:-}" ]]; then export QT_QPA_PLATFORM=xcb; else export QT_QPA_PLATFORM=wayland; fi
  fi
  mkdir -p "$KESTROW_DATA_DIR"
  # A normal user makes the namespace inside a user namespace of its own.
  if [[ $(id -u) -ne 0 ]]; then
    exec unshare -r -- scripts/in-test-network.sh "$0" --mixers "$mixers" "$@"
  fi
  exec scripts/in-test-network.sh "$0" --mixers "$mixers" "$@"
fi

build/tools/simulator/kestrow-sim --mixers "$mixers" --submix &
simulator=$!
trap 'kill "$simulator" 2>/dev/null || true' EXIT
build/app/kestrow "$@"
