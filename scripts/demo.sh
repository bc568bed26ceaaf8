#!/usr/bin/env bash
# The agent delivering real ROS 2 traffic to a loopback rule engine, in two phases:
#   1. the default action, kestin: std_msgs/msg/String messages whose "data" holds JSON text;
#   2. the common action: sensor_msgs/msg/Imu and plain std_msgs/msg/String messages.
# Each phase runs the rule-engine stand-in (listing two topics), two publishers and the agent,
# takes the rule engine away for a few seconds mid-way and brings it back (the agent stores and
# forwards the backlog), stops everything and prints per topic: published, delivered, missing.
# Everything runs on this machine (HTTP on 127.0.0.1, DDS on loopback, domain 42 unless
# TARNWICK_DEMO_DOMAIN says otherwise); Ctrl-C stops what the script started and nothing else.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${TARNWICK_DEMO_BUILD:-$ROOT/build/release}
AGENT=$BUILD/app/vantrel_node
PUB=$BUILD/tools/tarnwick_pub
RULE_ENGINE=$BUILD/tools/tarnwick_rule_engine
PORT=22524
RATE=10             # messages per second per publisher
COUNT=200           # messages per publisher and phase (20 s at RATE)
OUTAGE_AT=8         # seconds into publishing when the rule engine goes away
OUTAGE_SECONDS=6
export ROS_DOMAIN_ID=${TARNWICK_DEMO_DOMAIN:-42}

if [[ ! -x $AGENT || ! -x $PUB || ! -x $RULE_ENGINE ]]; then
  if [[ ! -f $ROOT/app/CMakeLists.txt ]]; then
    echo "The agent is not built yet: there is no demo to run." >&2
    exit 1
  fi
  echo "== building the agent, the tools and the message packages in $BUILD"
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
  cmake --build "$BUILD" --target vantrel_node tarnwick_pub tarnwick_rule_engine ros_interfaces \
    -j"$(nproc)"
fi
# shellcheck disable=SC1091
. "$BUILD/ros_prefix/setup.sh"
command -v jq >/dev/null || { echo "demo.sh needs jq (apt-get install jq)" >&2; exit 1; }
if (exec 3<>/dev/tcp/127.0.0.1/$PORT) 2>/dev/null; then
  echo "Port $PORT is in use: stop the rule engine that listens there first." >&2
  exit 1
fi

WORK=$(mktemp -d /tmp/tarnwick_demo.XXXXXX)
declare -A STARTED=()  # PID -> what it is; only these are ever signalled

# stop PID: SIGINT, up to 10 s to exit, then SIGKILL.
stop() {
  local pid=$1
  kill -INT "$pid" 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  unset "STARTED[$pid]"
}
cleanup() {
  trap - EXIT INT TERM
  for pid in "${!STARTED[@]}"; do
    stop "$pid"
  done
}
trap cleanup EXIT
trap 'echo; echo "interrupted: stopping what the demo started"; exit 130' INT TERM

# start NAME LOG COMMAND...: runs the command in the background and records its PID in $LAST.
start() {
  local name=$1 log=$2
  shift 2
  "$@" >>"$log" 2>&1 &
  LAST=$!
  STARTED[$LAST]=$name
}

start_rule_engine() {
  start rule_engine "$PHASE_DIR/rule_engine.log" "$RULE_ENGINE" --port $PORT \
    --topics-file "$PHASE_DIR/topics" --out "$PHASE_DIR/batches.jsonl"
  RULE_ENGINE_PID=$LAST
  for _ in $(seq 100); do
    grep -q "listening" "$PHASE_DIR/rule_engine.log" 2>/dev/null && return
    sleep 0.1
  done
  echo "the rule-engine stand-in did not start; see $PHASE_DIR/rule_engine.log" >&2
  exit 1
}

# Records per topic in the batches received so far ("topic count" lines).
delivered() {
  [[ -s $PHASE_DIR/batches.jsonl ]] || return 0
  jq -r '.messages[].topic' "$PHASE_DIR/batches.jsonl" | sort | uniq -c | awk '{print $2, $1}'
}
delivered_on() { delivered | awk -v t="$1" '$1 == t {print $2}' | grep . || echo 0; }

progress() {
  local line="[$PHASE_NAME] $1"
  for topic in "${TOPICS[@]}"; do
    line+="  $topic $(delivered_on "$topic")/$COUNT"
  done
  printf '\r%-110s' "$line"
}

# run_phase NAME ACTION TOPIC1 TYPE1 JSON1 TOPIC2 TYPE2 JSON2
run_phase() {
  PHASE_NAME=$1
  local action=$2
  TOPICS=("$3" "$6")
  local types=("$4" "$7") messages=("$5" "$8")
  PHASE_DIR=$WORK/$PHASE_NAME
  mkdir -p "$PHASE_DIR"
  printf '%s\n' "${TOPICS[@]}" >"$PHASE_DIR/topics"
  echo
  echo "== phase $PHASE_NAME: action_type $action; ${TOPICS[0]} (${types[0]}), ${TOPICS[1]} (${types[1]})"
  echo "   example message: ${messages[0]}"
  start_rule_engine
  local publishers=()
  for i in 0 1; do
    start "publisher ${TOPICS[$i]}" "$PHASE_DIR/pub$i.log" "$PUB" --rate $RATE --count $COUNT \
      --wait-matched 1 --depth 100 --verbose "${TOPICS[$i]}" "${types[$i]}" "${messages[$i]}"
    publishers+=("$LAST")
  done
  start agent "$PHASE_DIR/agent.log" "$AGENT" --ros-args -p action_type:="$action" \
    -p persistence_file_path:="$PHASE_DIR/persistence/ros2.db" \
    -p log_directory:="$PHASE_DIR/logs/"
  local agent_pid=$LAST
  local t=0 outage_end=-1 deadline=$((OUTAGE_AT + OUTAGE_SECONDS + COUNT / RATE + 30))
  while true; do
    sleep 1
    t=$((t + 1))
    kill -0 "$agent_pid" 2>/dev/null || { echo; echo "the agent stopped; see $PHASE_DIR/agent.log" >&2; exit 1; }
    if (( t == OUTAGE_AT )); then
      stop "$RULE_ENGINE_PID"
      outage_end=$((t + OUTAGE_SECONDS))
      echo; echo "   rule engine taken away for $OUTAGE_SECONDS s (the agent keeps storing)"
    elif (( t == outage_end )); then
      start_rule_engine
      echo; echo "   rule engine back: the backlog follows"
    fi
    progress "${t}s"
    local done_publishing=1
    for pid in "${publishers[@]}"; do
      kill -0 "$pid" 2>/dev/null && done_publishing=0
    done
    local complete=1
    for topic in "${TOPICS[@]}"; do
      (( $(delivered_on "$topic") >= COUNT )) || complete=0
    done
    # Done when everything arrived, or at the latest 30 s after publishing should have ended.
    if (( t > outage_end && ((done_publishing && complete) || t > deadline) )); then
      break
    fi
  done
  echo
  for pid in "${publishers[@]}"; do
    [[ -n ${STARTED[$pid]+x} ]] && stop "$pid"
  done
  stop "$agent_pid"
  stop "$RULE_ENGINE_PID"
  echo "   summary of phase $PHASE_NAME (action_type $action):"
  printf '   %-16s %10s %10s %10s\n' topic published delivered missing
  for i in 0 1; do
    local sent got
    sent=$(grep -c '^published' "$PHASE_DIR/pub$i.log" || true)
    got=$(delivered_on "${TOPICS[$i]}")
    printf '   %-16s %10d %10d %10d\n' "${TOPICS[$i]}" "${sent:-0}" "$got" \
      $((sent > got ? sent - got : 0))
  done
  local violations
  violations=$(grep -c VIOLATION "$PHASE_DIR/rule_engine.log" || true)
  echo "   batch document violations: ${violations:-0}; files in $PHASE_DIR"
}

run_phase kestin kestin \
  /demo/status std_msgs/msg/String '{"data":"{\"battery\":87.5,\"mode\":\"docking\"}"}' \
  /demo/events std_msgs/msg/String '{"data":"{\"event\":\"bumper\",\"severity\":2}"}'
run_phase common common \
  /demo/imu sensor_msgs/msg/Imu '{"header":{"frame_id":"imu_link"},"orientation":{"w":1.0},"linear_acceleration":{"z":9.81}}' \
  /demo/chatter std_msgs/msg/String '{"data":"hello from the demo"}'
echo
echo "Demo done; everything it started has stopped."
