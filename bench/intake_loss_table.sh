#!/bin/sh
# Messages the agent loses at a steady rate: one reliable std_msgs/msg/String publisher for 14 s
# at each rate, the real vantrel_node (common action) posting to the rule-engine stand-in, which
# counts what it receives. Prints one line per rate: published, delivered, lost.
# Runs in a network namespace of its own (needs root), on DDS domain 205.
#   bench/intake_loss_table.sh build/release [RATE ...]
set -eu
BUILD=$(cd "${1:?build directory}" && pwd)
shift
RATES=${*:-500 1000 2000}
if [ -z "${TARNWICK_ISOLATED:-}" ]; then
  exec unshare --net env TARNWICK_ISOLATED=1 sh -c 'ip link set lo up && exec "$0" "$@"' \
    "$0" "$BUILD" $RATES
fi
. "$BUILD/ros_prefix/setup.sh"
export ROS_DOMAIN_ID=205
SECONDS_PER_RATE=14
for RATE in $RATES; do
  DIR=$(mktemp -d)
  COUNT=$((RATE * SECONDS_PER_RATE))
  "$BUILD/tools/tarnwick_rule_engine" --topic /chatter --out "$DIR/batches.jsonl" \
    >"$DIR/stand_in.out" 2>&1 &
  STAND_IN=$!
  "$BUILD/app/vantrel_node" --ros-args -p action_type:=common \
    -p persistence_file_path:="$DIR/agent.db" -p log_directory:="$DIR/logs" \
    >"$DIR/agent.out" 2>&1 &
  AGENT=$!
  "$BUILD/tools/tarnwick_pub" --rate "$RATE" --count "$COUNT" --reliable --wait-matched 1 \
    --linger 2 /chatter std_msgs/msg/String '{"data":"hello"}' >"$DIR/pub.out" 2>&1
  # Two forwarding passes after the last message: everything taken in has been posted.
  sleep 11
  DELIVERED=$(curl -s http://127.0.0.1:22524/control/status | jq '.records["/chatter"] // 0')
  kill -INT "$AGENT"; wait "$AGENT" || true
  kill -INT "$STAND_IN"; wait "$STAND_IN" || true
  echo "rate ${RATE}/s: published $COUNT, delivered ${DELIVERED:-0}, lost $((COUNT - ${DELIVERED:-0}))"
  rm -rf "$DIR"
done
