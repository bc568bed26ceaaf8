#!/usr/bin/env bash
# Builds everything (message packages, libraries, agent, tests, benchmarks) and runs the tests.
# Extra CMake arguments may be passed in TARNWICK_CMAKE_ARGS, extra ctest arguments (say
# `-LE acceptance`) in TARNWICK_CTEST_ARGS; the build dir in BUILD_DIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install_deps.sh"

build=${BUILD_DIR:-$root/build/release}
jobs=$(nproc)
# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DPython3_EXECUTABLE=/usr/bin/python3 ${TARNWICK_CMAKE_ARGS:-}
cmake --build "$build" -j"$jobs"
# shellcheck disable=SC2086
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300 ${TARNWICK_CTEST_ARGS:-}
