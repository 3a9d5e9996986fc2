#!/usr/bin/env bash
# Runs a command inside a private network namespace made for it: loopback plus
# a veth pair with an address and a default route, so that a datagram to
# 255.255.255.255 is a real broadcast that never leaves this namespace. A
# private mount namespace gives it its own /run, where a system D-Bus and an
# avahi-daemon serve DNS-SD to the command (KESTROW_TEST_DNSSD=1 tells it so).
# The user's runtime folder stays visible in it (a Wayland socket, an X cookie).
# Making the namespaces and starting the daemons takes root.
#   in-test-network.sh [--quiet] COMMAND...   (--quiet: the command reports missing DNS-SD)
#   in-test-network.sh --check                (whether this user can make the namespace, and what to do if not)
set -euo pipefail
# The daemons live in sbin, which a normal user's PATH may lack.
[[ ":$PATH:" == *:/usr/sbin:* ]] || PATH="$PATH:/usr/sbin:/sbin"

if [[ "${1:-}" != "--inside" ]]; then
  if ! unshare -n -m true 2>/dev/null; then
    if [[ $(id -u) -eq 0 ]]; then
      echo "in-test-network: cannot create a private network namespace: this system or container forbids it even to root;" >&2
    else
      echo "in-test-network: cannot create a private network namespace: that takes root, run it with sudo;" >&2
    fi
    echo "in-test-network: refusing to run network tests on the real network" >&2
    exit 1
  fi
  [[ "${1:-}" == "--check" ]] && exit 0
  exec unshare -n -m -- "$0" --inside "$@"
fi
shift
# The mount namespace made for the command: tests that mount check they run in it.
export KESTROW_TEST_MOUNT_NAMESPACE
KESTROW_TEST_MOUNT_NAMESPACE=$(readlink /proc/self/ns/mnt)
quiet=0
if [[ "${1:-}" == "--quiet" ]]; then
  quiet=1
  shift
fi

ip link set lo up
ip link add kestrow0 type veth peer name kestrow1
ip addr add 10.203.0.1/24 dev kestrow0
ip link set kestrow0 up
ip link set kestrow1 up
ip route add default via 10.203.0.2 dev kestrow0 onlink

# Sanity check: this must be the namespace we just made, with nothing else in it.
if [[ $(ip -o link show | wc -l) -ne 3 ]]; then
  echo "in-test-network: unexpected interfaces in the private namespace" >&2
  exit 1
fi

# A fresh /run for the daemons, with the user's runtime folder and the folder
# of the display's cookie brought back into it.
private_run() {
  local kept=() folder hold
  for folder in /run/user "$(dirname "${XAUTHORITY:-/}")"; do
    [[ "$folder" == /run/* && "$folder" != /run/user/* && -d "$folder" ]] || continue
    hold=$(mktemp -d)
    mount --rbind "$folder" "$hold"
    kept+=("$folder" "$hold")
  done
  mount -t tmpfs tmpfs /run
  set -- "${kept[@]}"
  while (($#)); do
    mkdir -p "$1"
    mount --move "$2" "$1"
    rmdir "$2"
    shift 2
  done
}

# DNS-SD for the peer link's tests: a private /run, a system bus and the
# daemon on the veth only. Without the daemons the command still runs.
start_dns_sd() {
  command -v dbus-daemon >/dev/null && command -v avahi-daemon >/dev/null || return 1
  mount --make-rprivate /
  private_run
  mkdir -p /run/dbus /run/avahi-daemon
  dbus_pid=$(dbus-daemon --system --fork --nopidfile --print-pid) || return 1
  avahi_conf=$(mktemp)
  printf '[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=kestrow0\nratelimit-interval-usec=0\n[publish]\npublish-hinfo=no\npublish-workstation=no\n' >"$avahi_conf"
  avahi-daemon --no-drop-root --no-chroot --no-rlimits -f "$avahi_conf" -D >/dev/null 2>&1 || return 1
  for _ in $(seq 50); do
    avahi-daemon -c 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

stop_dns_sd() {
  # Hosts of scripts/test-host.sh that a crashed test left behind.
  for holder in /run/kestrow-hosts/*.pid; do
    [[ -e "$holder" ]] && kill "$(cat "$holder")" 2>/dev/null || true
  done
  avahi-daemon -k 2>/dev/null || true
  [[ -n "${dbus_pid:-}" ]] && kill "$dbus_pid" 2>/dev/null || true
  [[ -n "${avahi_conf:-}" ]] && rm -f "$avahi_conf"
}

dbus_pid=""
avahi_conf=""
if start_dns_sd; then
  export KESTROW_TEST_DNSSD=1
elif ((!quiet)); then
  echo "in-test-network: no avahi-daemon in the test network; tests of real DNS-SD are skipped" >&2
fi
trap stop_dns_sd EXIT

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
"$@"
