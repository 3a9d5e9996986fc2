#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds Kestrow and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROW_BUILD_TESTS=OFF -DKESTROW_BUILD_BENCH=OFF
cmake --build build
exec build/app/kestrow "$@"
