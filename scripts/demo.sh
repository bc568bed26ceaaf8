#!/usr/bin/env bash
# Runs the agent against a loopback rule engine and a publisher of real ROS 2 traffic.
set -euo pipefail
echo "The agent is not built yet: there is no demo to run." >&2
exit 1
