#!/bin/sh
# Runs a command in a network namespace of its own with only the loopback interface up, so a
# benchmark serving the rule engine's fixed port 127.0.0.1:22524 neither meets nor disturbs
# other programs on this machine that serve it (tests, the demo). Needs root (or
# CAP_SYS_ADMIN). DDS traffic stays on the namespace's loopback and shared memory.
#   bench/run_isolated.sh build/dev/bench/bench_end_to_end
set -eu
exec unshare --net sh -c 'ip link set lo up && exec "$@"' sh "$@"
