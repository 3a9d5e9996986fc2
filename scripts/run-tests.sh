#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test inside a private network, then
# fuzzes the receive filter for a minute and the peer messages for 30 seconds.
# Each phase says how long it took and the CPU time it spent, and so does the whole command.
set -euo pipefail
cd "$(dirname "$0")/.."

# The tests run in a private network namespace, which takes root: find out
# before spending half an hour on set-up and build.
if ! scripts/in-test-network.sh --check; then
  [[ $(id -u) -eq 0 ]] || echo "run-tests: run the test command as root: sudo $0${*:+ $*}" >&2
  exit 1
fi

cores=$(nproc)
echo "run-tests: $cores cores; every phase uses all of them, the tests two to a core and two more"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# CPU seconds (user and system) of every finished child so far; `times` runs in
# this shell, since a subshell would count only its own children.
children_cpu() {
  times >"$work/times"
  sed -n 2p "$work/times" | awk '{ split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%.0f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }'
}
phase_started=$SECONDS
children_cpu >"$work/cpu"
phase_cpu=$(<"$work/cpu")
phase_done() {
  local cpu
  children_cpu >"$work/cpu"
  cpu=$(<"$work/cpu")
  echo "run-tests: $1 took $((SECONDS - phase_started)) s, $((cpu - phase_cpu)) CPU-seconds"
  phase_started=$SECONDS
  phase_cpu=$cpu
}

scripts/setup.sh test
phase_done "set-up"

# The compiler cache serves every clone on this machine: paths are taken from the
# checkout's top, so a fresh clone of the same sources compiles only what changed.
cache=()
if command -v ccache >/dev/null; then
  cache=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTROW_SANITIZE=ON "${cache[@]}"
phase_done "configure"
cmake --build build-asan -j"$cores"
phase_done "sanitizer build"
# Most tests wait for the hardware's pace and the program's periods, so two share a core;
# on a small machine those waits are most of the run, so two more run beside them.
scripts/in-test-network.sh ctest --test-dir build-asan --output-on-failure -j"$((cores * 2 + 2))" "$@"
phase_done "tests"

# Every drawing of the kit on one sheet, kept beside the build for a person to look at.
build-asan/tools/gallery/kestrow-gallery build-asan/gallery.png
phase_done "gallery"

# A bounded fuzz run of the receive filter and every decoder (clang's libFuzzer),
# seeded with the committed corpus; new inputs go to a scratch folder.
cmake --preset fuzz "${cache[@]}"
phase_done "fuzz configure"
cmake --build --preset fuzz -j"$cores"
phase_done "fuzz build"
fuzz_work=$work/fuzz
mkdir "$fuzz_work"
# Each target keeps the program's log lines out of its report, which would drown in them.
for target in "fuzz_NetworkFilter tests/fuzz/corpus" "fuzz_PeerMessages tests/fuzz/corpus-peer"; do
  read -r name seeds <<<"$target"
  mkdir -p "$fuzz_work/check-$name"
  build-fuzz/tests/fuzz/"$name" -runs=0 "$fuzz_work/check-$name" "$seeds" >"$fuzz_work/seeds.log" 2>&1 || { cat "$fuzz_work/seeds.log" >&2; exit 1; }
  if grep -m3 '^kestrow\.' "$fuzz_work/seeds.log"; then
    echo "run-tests: $name writes the program's log lines into the fuzzer's report" >&2
    exit 1
  fi
done
build-fuzz/tests/fuzz/fuzz_NetworkFilter -max_total_time=60 "$fuzz_work" tests/fuzz/corpus
# The peer link's frame reader and message decoders, seeded likewise.
mkdir -p "$fuzz_work/peer"
build-fuzz/tests/fuzz/fuzz_PeerMessages -max_total_time=30 "$fuzz_work/peer" tests/fuzz/corpus-peer
phase_done "fuzz runs"
times >"$work/times"
echo "run-tests: CPU time of all phases, user and system: $(sed -n 2p "$work/times")"
