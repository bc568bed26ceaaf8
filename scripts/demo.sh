#!/usr/bin/env bash
# The agent delivering real ROS 2 traffic to a loopback rule engine, in two phases:
#   1. kestin, the default action: std_msgs/msg/String messages whose "data" holds a JSON
#      document; the rule engine receives that document as the record's "msg";
#   2. common: sensor_msgs/msg/Imu and plain std_msgs/msg/String messages; the rule engine
#      receives every field of the message as JSON.
# Each phase runs the rule-engine stand-in (listing two topics), two publishers and the agent,
# takes the rule engine away for a few seconds mid-way and brings it back (the agent stores and
# forwards the backlog), stops everything and prints per topic: published, delivered, still
# stored, lost. Installs the Debian packages and builds what is missing first.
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
OUTAGE_AT=8         # seconds into the phase when the rule engine goes away
OUTAGE_SECONDS=6
QUIET_SECONDS=12    # after publishing, no delivery for this long: the agent has sent all it has
export ROS_DOMAIN_ID=${TARNWICK_DEMO_DOMAIN:-42}

"$ROOT/scripts/install_deps.sh"

# Builds the agent, the tools and the message packages; a no-op when they are up to date.
build() {
  local targets=(vantrel_node tarnwick_pub tarnwick_rule_engine ros_interfaces)
  if [[ ! -f $BUILD/CMakeCache.txt ]]; then
    echo "== configuring the build in $BUILD"
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release \
      -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
  fi
  if [[ -x $AGENT && -x $PUB && -x $RULE_ENGINE ]]; then
    local log=$BUILD/demo_build.log
    if ! cmake --build "$BUILD" --target "${targets[@]}" -j"$(nproc)" >"$log" 2>&1; then
      tail -n 30 "$log" >&2
      echo "the build failed; see $log" >&2
      exit 1
    fi
  else
    echo "== building the agent, the tools and the message packages (the first time takes minutes)"
    cmake --build "$BUILD" --target "${targets[@]}" -j"$(nproc)"
  fi
}
build
# shellcheck disable=SC1091
. "$BUILD/ros_prefix/setup.sh"

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; }
if port_in_use; then
  echo "Port $PORT is in use: stop the rule engine that listens there first." >&2
  exit 1
fi

WORK=$(mktemp -d /tmp/tarnwick_demo.XXXXXX)
declare -A STARTED=()  # PID -> what it is; only these are ever signalled

# True while PID is a live child of this script: a child that exited (a zombie until it is
# waited for) is never signalled, nor a PID the kernel may have given to another program.
running() {
  local ppid state
  read -r ppid state < <(ps -o ppid=,stat= -p "$1" 2>/dev/null) || return 1
  [[ $ppid == "$$" && $state != Z* ]]
}

# stop PID: SIGINT, up to 10 s to exit, then SIGKILL.
stop() {
  local pid=$1
  unset "STARTED[$pid]"
  if running "$pid"; then
    kill -INT "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
      running "$pid" || break
      sleep 0.1
    done
    running "$pid" && kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null || true
}
# shellcheck disable=SC2317  # run by the EXIT trap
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
  if port_in_use; then
    echo; echo "another program now listens on port $PORT; the demo cannot go on" >&2
    exit 1
  fi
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

# Fills DELIVERED[topic] with the records received so far (a line still being written is skipped).
declare -A DELIVERED=()
count_delivered() {
  DELIVERED=()
  local topic count
  while read -r count topic; do
    DELIVERED[$topic]=$count
  done < <(jq -R -r 'fromjson? | .messages[].topic' "$PHASE_DIR/batches.jsonl" 2>/dev/null |
    sort | uniq -c)
}
delivered_on() { echo "${DELIVERED[$1]:-0}"; }

progress() {
  local line="[$PHASE_NAME] $1"
  for topic in "${TOPICS[@]}"; do
    line+="  $topic $(delivered_on "$topic")/$COUNT"
  done
  if [[ -t 1 ]]; then
    printf '\r%-100s' "$line"
  elif (( $2 % 5 == 0 )); then
    echo "$line"
  fi
}

# Records per topic still in the agent's database (after it stopped).
stored_on() {
  local database=$PHASE_DIR/persistence/ros2.db
  [[ -f $database ]] || { echo 0; return; }
  sqlite3 "$database" "SELECT count(*) FROM messages WHERE topic = '$1'" 2>/dev/null || echo 0
}

summary() {
  local action=$1
  echo "   summary of phase $PHASE_NAME (action_type $action):"
  printf '   %-16s %10s %10s %10s %10s\n' topic published delivered stored lost
  for i in 0 1; do
    local topic=${TOPICS[$i]} sent got kept
    sent=$(grep -c '^published' "$PHASE_DIR/pub$i.log" || true)
    got=$(delivered_on "$topic")
    kept=$(stored_on "$topic")
    printf '   %-16s %10d %10d %10d %10d\n' "$topic" "${sent:-0}" "$got" "$kept" \
      $((sent - got - kept > 0 ? sent - got - kept : 0))
  done
  echo "   a record of each topic as the rule engine received it:"
  for topic in "${TOPICS[@]}"; do
    jq -n -c --arg t "$topic" 'first(inputs | .messages[] | select(.topic == $t))' \
      "$PHASE_DIR/batches.jsonl" 2>/dev/null |
      awk '{ print "     " (length($0) > 150 ? substr($0, 1, 147) "..." : $0) }' || true
  done
  local violations
  violations=$(grep -c VIOLATION "$PHASE_DIR/rule_engine.log" || true)
  echo "   batch document violations: ${violations:-0}; files in $PHASE_DIR"
  (( ${violations:-0} == 0 )) || FAILED=1
}

# run_phase NAME ACTION DESCRIPTION TOPIC1 TYPE1 JSON1 TOPIC2 TYPE2 JSON2
run_phase() {
  PHASE_NAME=$1
  local action=$2 description=$3
  TOPICS=("$4" "$7")
  local types=("$5" "$8") messages=("$6" "$9")
  PHASE_DIR=$WORK/$PHASE_NAME
  mkdir -p "$PHASE_DIR"
  printf '%s\n' "${TOPICS[@]}" >"$PHASE_DIR/topics"
  echo
  echo "== phase $PHASE_NAME: action_type $action ($description)"
  for i in 0 1; do
    echo "   ${TOPICS[$i]} (${types[$i]}) publishes $COUNT x ${messages[$i]}"
  done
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
  local begin=$SECONDS elapsed=0 ticks=0 state=up
  local deadline=$((OUTAGE_AT + OUTAGE_SECONDS + COUNT / RATE + 40))
  local total=0 last_total=-1 last_change=$SECONDS
  while true; do
    sleep 1
    elapsed=$((SECONDS - begin))
    ticks=$((ticks + 1))
    if ! running "$agent_pid"; then
      echo; echo "the agent stopped; see $PHASE_DIR/agent.log and $PHASE_DIR/logs/" >&2
      exit 1
    fi
    if [[ $state == up ]] && (( elapsed >= OUTAGE_AT )); then
      stop "$RULE_ENGINE_PID"
      state=down
      echo; echo "   rule engine taken away for $OUTAGE_SECONDS s (the agent keeps storing)"
    elif [[ $state == down ]] && (( elapsed >= OUTAGE_AT + OUTAGE_SECONDS )); then
      start_rule_engine
      state=back
      echo; echo "   rule engine back: the backlog follows"
    fi
    count_delivered
    progress "${elapsed}s" "$ticks"
    total=0
    local complete=1
    for topic in "${TOPICS[@]}"; do
      total=$((total + $(delivered_on "$topic")))
      (( $(delivered_on "$topic") >= COUNT )) || complete=0
    done
    if (( total != last_total )); then
      last_total=$total
      last_change=$SECONDS
    fi
    local publishing=0
    for pid in "${publishers[@]}"; do
      running "$pid" && publishing=1
    done
    if [[ $state == back ]] && (( !publishing &&
        (complete || SECONDS - last_change >= QUIET_SECONDS) )); then
      break
    fi
    (( elapsed < deadline )) || break
  done
  echo
  for pid in "${publishers[@]}"; do
    stop "$pid"
  done
  stop "$agent_pid"
  stop "$RULE_ENGINE_PID"
  summary "$action"
}

FAILED=0
run_phase kestin kestin "the default: the JSON document in each String's \"data\" is sent" \
  /demo/status std_msgs/msg/String '{"data":"{\"battery\":87.5,\"mode\":\"docking\"}"}' \
  /demo/events std_msgs/msg/String '{"data":"{\"event\":\"bumper\",\"severity\":2}"}'
run_phase common common "any message type: all its fields are sent as JSON" \
  /demo/imu sensor_msgs/msg/Imu \
  '{"header":{"frame_id":"imu_link"},"orientation":{"w":1.0},"linear_acceleration":{"z":9.81}}' \
  /demo/chatter std_msgs/msg/String '{"data":"hello from the demo"}'
echo
echo "Demo done; everything it started has stopped."
exit "$FAILED"
