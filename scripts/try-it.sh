#!/usr/bin/env bash
# Tries Kestrow without hardware: builds it, then starts the simulator (a hub and
# a few mixers) and the program together in a private network namespace made for
# them, so nothing they broadcast leaves it; the window still opens on this
# desktop. The trial keeps its own session and settings, apart from the user's.
#   scripts/try-it.sh [--mixers N] [program options]
set -euo pipefail
cd "$(dirname "$0")/.."

mixers=4
if [[ "${1:-}" == "--mixers" ]]; then
  mixers=$2
  shift 2
fi

if [[ "${KESTROW_TRY_INSIDE:-}" != 1 ]]; then
  # The window goes to this desktop's display, whatever the private network would choose.
  if [[ -z "${QT_QPA_PLATFORM:-}" ]]; then
    if [[ -n "${DISPLAY:-}" ]]; then
      export QT_QPA_PLATFORM=xcb
    elif [[ -n "${WAYLAND_DISPLAY:-}" ]]; then
      export QT_QPA_PLATFORM=wayland
    else
      echo "try-it: no desktop to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2
      exit 1
    fi
  fi

  # A normal user makes the namespace inside a user namespace of its own.
  as_user=()
  [[ $(id -u) -eq 0 ]] || as_user=(unshare -r --)
  if ! "${as_user[@]}" unshare -n -m true 2>/dev/null; then
    echo "try-it: cannot make the trial's private network (this system allows no user namespaces);" >&2
    echo "try-it: the simulated hardware must not broadcast on your real network, so the trial stops here" >&2
    exit 1
  fi

  scripts/setup.sh try
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROW_BUILD_TESTS=OFF -DKESTROW_BUILD_BENCH=OFF
  cmake --build build

  # The trial's session and settings, apart from the real ones.
  trial="${XDG_STATE_HOME:-$HOME/.local/state}/kestrow-try-it"
  export KESTROW_DATA_DIR="$trial"
  export XDG_CONFIG_HOME="$trial/config"
  mkdir -p "$KESTROW_DATA_DIR" "$XDG_CONFIG_HOME"
  export KESTROW_TRY_INSIDE=1

  exec "${as_user[@]}" scripts/in-test-network.sh --quiet "$0" --mixers "$mixers" "$@"
fi

if [[ "${KESTROW_TEST_DNSSD:-}" != 1 ]]; then
  echo "try-it: DNS-SD cannot run in the trial's private network, so copies of Kestrow are not linked" >&2
  echo "try-it: in a trial; the program and the simulated hub and mixers work as usual" >&2
fi
build/tools/simulator/kestrow-sim --mixers "$mixers" --submix &
simulator=$!
trap 'kill "$simulator" 2>/dev/null || true' EXIT
build/app/kestrow "$@"
