#!/usr/bin/env bash
# Installs the Debian packages one command needs (only those missing):
#   setup.sh run     building and running the program
#   setup.sh try     that, and the tools of the trial's private network
#   setup.sh test    that, and what the tests, the benchmarks and the fuzz targets need
set -euo pipefail

# Building and running the program; Qt's Wayland plugin for Wayland sessions
# (the X11 one comes with Qt's GUI library); SQLite's headers, for the store's
# writes bound through SQLite's own interface.
RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6sql6-sqlite libsqlite3-dev libgl-dev qt6-wayland
  libavahi-client-dev
)
# The private network namespace (ip, unshare).
TRY_PACKAGES=(iproute2 util-linux)
# The tests: GoogleTest, Google Benchmark, clang with the runtime libraries its
# libFuzzer and sanitizers link (Debian 12's clang only recommends them), real
# DNS-SD inside the test network, a virtual display for the program's run,
# a compiler cache shared by every clone on the machine, and lld, which links the
# sanitizer build's fifty executables in a third of ld.bfd's time.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev ccache lld
  avahi-daemon dbus
  xvfb xauth
)

case "${1:-}" in
  run) packages=("${RUN_PACKAGES[@]}") ;;
  try) packages=("${RUN_PACKAGES[@]}" "${TRY_PACKAGES[@]}") ;;
  test) packages=("${RUN_PACKAGES[@]}" "${TRY_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *)
    echo "usage: $0 run | try | test" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
((${#missing[@]})) || exit 0

# Root only for the installation; everything else runs as the user.
if [[ $(id -u) -ne 0 ]] && ! command -v sudo >/dev/null; then
  echo "setup: these packages are missing: ${missing[*]}" >&2
  echo "setup: install them as root, then run this again:" >&2
  echo "  su -c 'apt-get update && apt-get install -y --no-install-recommends ${missing[*]}'" >&2
  exit 1
fi
as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)
echo "setup: installing ${missing[*]}"
# The package lists only: the descriptions' translations would be two fifths of the download.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q -o Acquire::Languages=none
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
