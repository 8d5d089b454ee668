#!/usr/bin/env bash
# Runs a program (the client, a shell, ping...) in the client end of the
# network that scripts/run-unit.sh made, from any terminal:
#   scripts/unit-client.sh build/host/sim/client/kelclient find
#   KEL_RUN_DIR  folder of the run's state (default build/run)
set -uo pipefail

[ $# -ge 1 ] || { echo "usage: $0 COMMAND..." >&2; exit 2; }
run_dir=$(realpath -m "${KEL_RUN_DIR:-build/run}")
pid=$(cat "$run_dir/client-end.pid" 2>/dev/null)
if [ -z "$pid" ] || [ "$(cat "/proc/$pid/comm" 2>/dev/null)" != sleep ]; then
    echo "client: no unit runs from $run_dir (start it with 'make run')" >&2
    exit 1
fi
enter=(nsenter --target "$pid" --net)
# Without root the network lives in a user namespace, which is entered too.
if [ "$(readlink "/proc/$pid/ns/user")" != "$(readlink /proc/self/ns/user)" ]; then
    enter+=(--user --preserve-credentials)
fi
exec "${enter[@]}" "$@"
