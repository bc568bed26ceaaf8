#!/usr/bin/env bash
# The installed prefix runs on its own. `cmake --install` of the build into a temporary prefix;
# no installed file names the build tree and every library resolves without it; then the
# installed rule-engine stand-in and publisher (with only the installed setup.sh sourced) and the
# installed agent (through the service wrapper), all with an otherwise empty environment,
# deliver a batch, the agent loading nothing from the build tree and stopping on SIGINT with
# status 0.
# Usage: test_installed_prefix.sh CMAKE BUILD_DIR (ROS_DOMAIN_ID set by the caller).
set -euo pipefail
cmake=$1
build=$(cd "$2" && pwd)
domain=${ROS_DOMAIN_ID:?ROS_DOMAIN_ID must be set}
work=$(mktemp -d /tmp/tarnwick_install_test.XXXXXX)
prefix=$work/prefix
topic=/installed/chatter
pids=()
# The only environment the installed programs get (a sanitizer build also needs its options).
clean_env=(env -i PATH=/usr/bin:/bin ROS_DOMAIN_ID="$domain"
  ${ASAN_OPTIONS:+"ASAN_OPTIONS=$ASAN_OPTIONS"})

fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log "$work"/logs/*; do
    [[ -f $log ]] && { echo "--- $log"; tail -n 20 "$log"; } >&2
  done
  exit 1
}
cleanup() {
  for pid in "${pids[@]}"; do
    kill -INT "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# wait_for SECONDS COMMAND...: true once the command succeeds, false when the time is up.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    (( SECONDS < deadline )) || return 1
    sleep 0.1
  done
}

# in_prefix LOG COMMAND...: runs an installed program in the background with nothing but PATH,
# the domain and the installed setup.sh; its PID is added to pids.
in_prefix() {
  local log=$1
  shift
  # shellcheck disable=SC2016  # expanded by the inner shell
  "${clean_env[@]}" sh -c '. "$0/setup.sh" && exec "$@"' "$prefix" "$@" >"$work/$log" 2>&1 &
  pids+=($!)
}

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install failed"

# Nothing installed names the build tree: no CMake file or setup line, no run path. (Debug
# information in a Debug build names its build directory; only the dynamic section counts.)
named=()
while IFS= read -r -d '' file; do
  if [[ $(head -c 4 "$file") == $'\x7fELF' ]]; then
    readelf -d "$file" | grep -qF "$build" && named+=("$file")
  elif grep -qaF "$build" "$file"; then
    named+=("$file")
  fi
done < <(find "$prefix" -type f -print0)
((${#named[@]} == 0)) || fail "installed files name the build tree $build: ${named[*]}"
for file in "$prefix"/bin/vantrel_node "$prefix"/bin/tarnwick_* "$prefix"/lib/*.so; do
  [[ $(head -c 4 "$file") == $'\x7fELF' ]] || continue
  resolved=$(env -i ldd "$file") || fail "ldd $file failed"
  if grep -F -e "not found" -e "$build" <<<"$resolved"; then
    fail "$file does not resolve its libraries from the prefix and the system"
  fi
done
# shellcheck disable=SC2016  # expanded by the inner shell
ament_path=$(env -i PATH=/usr/bin:/bin sh -c '. "$0/setup.sh" && echo "$AMENT_PREFIX_PATH"' "$prefix")
[[ ${ament_path%%:*} == "$prefix" ]] || fail "setup.sh gives AMENT_PREFIX_PATH $ament_path"

in_prefix rule_engine.log tarnwick_rule_engine --port 22524 --topic "$topic" \
  --out "$work/batches.jsonl"
wait_for 10 grep -q listening "$work/rule_engine.log" || fail "the stand-in did not start"
in_prefix pub.log tarnwick_pub --rate 10 "$topic" std_msgs/msg/String \
  '{"data":"{\"from\":\"installed prefix\"}"}'
"${clean_env[@]}" "$prefix/bin/tarnwick_agent" --ros-args \
  -p persistence_file_path:="$work/db/ros2.db" -p log_directory:="$work/logs/" \
  >"$work/agent.log" 2>&1 &
agent=$!
pids+=("$agent")

delivered() {
  jq -n -e --arg topic "$topic" \
    'any(inputs | .messages[]; .topic == $topic and .msg == {"from": "installed prefix"})' \
    "$work/batches.jsonl" >/dev/null 2>&1
}
wait_for 40 delivered || fail "no batch with the published message arrived"
! grep VIOLATION "$work/rule_engine.log" || fail "the batch document broke its shape"

# The type support the agent loaded came from the prefix; nothing it mapped is in the build tree.
maps=$(cat "/proc/$agent/maps")
grep -qF "$prefix/lib/libstd_msgs__rosidl_typesupport_cpp.so" <<<"$maps" ||
  fail "the agent did not load std_msgs' type support from the prefix"
! grep -F "$build" <<<"$maps" || fail "the agent mapped files from the build tree"

kill -INT "$agent"
wait_for 20 bash -c "! kill -0 $agent 2>/dev/null" || fail "the agent did not stop on SIGINT"
status=0
wait "$agent" || status=$?
[[ $status == 0 ]] || fail "the agent stopped on SIGINT with status $status"
echo "the installed prefix delivered; agent stopped with status 0"
