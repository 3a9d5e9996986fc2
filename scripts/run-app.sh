#!/usr/bin/env bash
# Sets up a fresh Debian machine (sudo only to install missing packages), builds
# Kestrow as the calling user and starts it on this machine's network, with the
# user's own data folder. Arguments go to the program (see build/app/kestrow --help).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROW_BUILD_TESTS=OFF -DKESTROW_BUILD_BENCH=OFF
cmake --build build
exec build/app/kestrow "$@"
