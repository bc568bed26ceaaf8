#!/usr/bin/env bash
# Fuzzes the CDR decoder with libFuzzer (clang, ASan + UBSan) for FUZZ_SECONDS (default 60),
# starting from valid messages. Fails on any crash, out-of-bounds access, leak or allocation
# over 64 MiB. Needs the message packages: ROS_PREFIX (default build/release/ros_prefix).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}
# shellcheck disable=SC1091
. "${ROS_PREFIX:-$root/build/release/ros_prefix}/setup.sh"

CXX=clang++ cmake -S "$root/vantrel/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPython3_EXECUTABLE=/usr/bin/python3
cmake --build "$build" -j"$(nproc)"

corpus="$build/corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
"$build/make_fuzz_seeds" "$corpus"
"$build/fuzz_cdr_decoder" -max_total_time="${FUZZ_SECONDS:-60}" -max_len=70000 \
  -malloc_limit_mb=64 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/" \
  "$corpus"
