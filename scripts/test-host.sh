#!/usr/bin/env bash
# Makes one more host inside the private network of scripts/in-test-network.sh:
# a network namespace of its own on the bridge "kestrowbr", with its own host
# name and /run,
# system D-Bus and avahi-daemon, so that copies on two such hosts meet through
# real mDNS as two computers would.
#
#   test-host.sh test|default [late]
#
# "test" runs avahi with the test network's settings (IPv4 only), "default"
# with the daemon's shipped ones (IPv4 and IPv6); "late" starts the host
# without D-Bus and avahi-daemon. When the host is up it prints
# "ready PID ADDRESS": run a command there with `nsenter -t PID -n -m -r -w --
# command`; ADDRESS is its IPv4 address on the bridge.
# Then it reads lines from its standard input: "down" takes the host off the
# bridge, "up" puts it back, "daemons" starts the host's D-Bus and
# avahi-daemon (a late host's, or again after "nodaemons", which stops them);
# the end of the input (or SIGTERM) ends the host.
set -euo pipefail

if [[ "${1:-}" == "--inside" ]]; then
  config=$2
  link=$3
  address=$4
  late=$6
  cleanup() {
    [[ -n "${sleeper:-}" ]] && kill "$sleeper" 2>/dev/null || true
    avahi-daemon -k 2>/dev/null || true
    [[ -n "${dbus_pid:-}" ]] && kill "$dbus_pid" 2>/dev/null || true
  }
  trap cleanup EXIT
  trap 'exit 0' TERM INT
  for _ in $(seq 100); do
    ip link show "$link" >/dev/null 2>&1 && break
    sleep 0.05
  done
  # A computer of its own has a name of its own: avahi-daemons that share one
  # rename their hosts while the copies meet, and their services go and return.
  hostname "$5"
  ip link set lo up
  # Link-local IPv6 addresses are usable at once, without duplicate detection.
  sysctl -qw "net.ipv6.conf.$link.accept_dad=0" 2>/dev/null || true
  ip addr add "$address/16" dev "$link"
  ip link set "$link" up
  ip route add default dev "$link"
  mount --make-rprivate /
  mount -t tmpfs tmpfs /run
  start_daemons() {
    [[ -z "${dbus_pid:-}" ]] || return 0
    mkdir -p /run/dbus /run/avahi-daemon
    dbus_pid=$(dbus-daemon --system --fork --nopidfile --print-pid)
    avahi_conf=/run/avahi-daemon/kestrow.conf
    if [[ "$config" == "default" ]]; then
      # The shipped settings, on this host's one link.
      { cat /etc/avahi/avahi-daemon.conf 2>/dev/null || printf '[server]\n'; } |
        sed "s/^\[server\]$/[server]\nallow-interfaces=$link/" >"$avahi_conf"
    else
      printf '[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=%s\nratelimit-interval-usec=0\n[publish]\npublish-hinfo=no\npublish-workstation=no\n' "$link" >"$avahi_conf"
    fi
    avahi-daemon --no-drop-root --no-chroot --no-rlimits -f "$avahi_conf" -D >/dev/null 2>&1
    for _ in $(seq 100); do
      avahi-daemon -c 2>/dev/null && break
      sleep 0.05
    done
  }
  # Both ended; the bus's socket file stays, as after a crash. An ended
  # daemon may linger unreaped: it counts as gone.
  stop_daemons() {
    [[ -n "${dbus_pid:-}" ]] || return 0
    avahi-daemon -k 2>/dev/null || true
    for _ in $(seq 100); do
      avahi-daemon -c 2>/dev/null || break
      sleep 0.05
    done
    local bus=$dbus_pid
    dbus_pid=
    kill "$bus" 2>/dev/null || true
    for _ in $(seq 100); do
      [[ "$(ps -o stat= -p "$bus" 2>/dev/null)" == [!Z]* ]] || break
      sleep 0.05
    done
  }
  # The outer half signals when to start or stop them; a late host starts without.
  trap start_daemons USR1
  trap stop_daemons USR2
  [[ "$late" == "late" ]] || start_daemons
  echo "ready $$"
  # Lives until the outer half ends it.
  while true; do
    sleep 3600 &
    sleeper=$!
    wait "$sleeper" || true
  done
fi

config=${1:-test}
late=${2:-}
[[ "$config" == "test" || "$config" == "default" ]] || { echo "test-host: test or default" >&2; exit 2; }
[[ -z "$late" || "$late" == "late" ]] || { echo "test-host: late or nothing after the settings" >&2; exit 2; }
# Only ever inside the private test network: its veth pair tells it apart.
if ! ip link show kestrow0 >/dev/null 2>&1; then
  echo "test-host: not inside scripts/in-test-network.sh; refusing" >&2
  exit 1
fi

mkdir -p /run/kestrow-hosts
exec 9>/run/kestrow-hosts/lock
flock 9
number=$(( $(cat /run/kestrow-hosts/count 2>/dev/null || echo 0) + 1 ))
echo "$number" >/run/kestrow-hosts/count
if ! ip link show kestrowbr >/dev/null 2>&1; then
  ip link add kestrowbr type bridge mcast_snooping 0
  ip link set kestrowbr up
fi
flock -u 9

outer="kh$number"
inner="kh${number}h"
address="10.204.$(( number / 250 )).$(( number % 250 + 1 ))"
ready=$(mktemp -u /run/kestrow-hosts/ready.XXXXXX)
mkfifo "$ready"
exec 8<>"$ready"

unshare -n -m -u -- "$0" --inside "$config" "$inner" "$address" "kestrow-host-$number" "$late" >"$ready" 2>"${KESTROW_TEST_HOST_LOG:-/dev/null}" &
holder=$!
finish() {
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  ip link del "$outer" 2>/dev/null || true
  rm -f "$ready"
}
trap finish EXIT
trap 'exit 0' TERM INT

# The veth goes into the host's namespace once the holder is in it.
for _ in $(seq 200); do
  [[ "$(readlink "/proc/$holder/ns/net" 2>/dev/null)" != "$(readlink /proc/self/ns/net)" ]] && break
  sleep 0.02
done
ip link add "$outer" type veth peer name "$inner"
ip link set "$inner" netns "$holder"
ip link set "$outer" master kestrowbr
ip link set "$outer" up

read -r -t 20 word pid <&8 || true
[[ "$word" == "ready" ]] || { echo "test-host: the host did not come up" >&2; exit 1; }
echo "ready $pid $address"
echo "$holder" >"/run/kestrow-hosts/$number.pid"

while read -r command; do
  case "$command" in
    # Off the bridge, not down: the host keeps its link, as on a split LAN,
    # so its copies go on serving instead of waiting for a network.
    down) ip link set "$outer" nomaster ;;
    up) ip link set "$outer" master kestrowbr ;;
    daemons) kill -USR1 "$pid" ;;
    nodaemons) kill -USR2 "$pid" ;;
  esac
  echo "done $command"
done
rm -f "/run/kestrow-hosts/$number.pid"
