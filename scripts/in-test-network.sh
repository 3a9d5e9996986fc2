#!/usr/bin/env bash
# Runs a command inside a private network namespace made for it: loopback plus
# a veth pair with an address and a default route, so that a datagram to
# 255.255.255.255 is a real broadcast that never leaves this namespace.
set -euo pipefail

if [[ "${1:-}" != "--inside" ]]; then
  if ! unshare -n true 2>/dev/null; then
    echo "in-test-network: cannot create a private network namespace (needs root or user namespaces);" >&2
    echo "refusing to run network tests on the real network" >&2
    exit 1
  fi
  exec unshare -n -- "$0" --inside "$@"
fi
shift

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

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
exec "$@"
