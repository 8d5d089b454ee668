#!/usr/bin/env bash
# Runs the unit on the simulated board as a user meets it, in a private
# network: the unit's end is eth0 = 10.77.0.1/24, the client end
# 10.77.0.2/24 (broadcast 10.77.0.255), and nothing reaches the machine's own
# network. As root the two ends are plain network namespaces; otherwise both
# live inside an unprivileged user namespace.
#
#   scripts/run-unit.sh COMMAND...     e.g. build/host/startup/kelapp
#
# The unit's lines go to the terminal. A reboot of the unit starts it again
# (same board root, same network); Ctrl-C (or SIGTERM) stops it in order.
#   KEL_RUN_DIR     folder of the run's state (default build/run): the board
#                   root, the pids of the unit (unit.pid) and of the client
#                   end's holder (client-end.pid)
#   KEL_BOARD_ROOT  the board root (default $KEL_RUN_DIR/board)
# scripts/unit-client.sh runs a program in the client end, scripts/unit-control.sh
# plugs, unplugs and routes. scripts/run-rack.sh runs several units.
set -uo pipefail
. "$(dirname "$0")/run-common.sh"

UNIT_ADDRESS=10.77.0.1
CLIENT_ADDRESS=10.77.0.2
BROADCAST=10.77.0.255

[ $# -ge 1 ] || { echo "usage: $0 COMMAND... (the unit's program, behind its emulator if any)" >&2; exit 2; }
require_tools

run_dir=$(realpath -m "${KEL_RUN_DIR:-build/run}")
board_root=$(realpath -m "${KEL_BOARD_ROOT:-$run_dir/board}")
lock_run_dir "$run_dir"
mkdir -p "$board_root" || fail "cannot make $board_root"

trap 'end_holders; rm -f "$run_dir/client-end.pid"' EXIT
trap stop_unit INT TERM

hold unshare "${user_ns[@]}" --net ||
    fail "cannot make a network namespace (needs root, or unprivileged user namespaces)"
in_unit=(nsenter --target "${holders[0]}" --net "${enter_user[@]}")
hold "${in_unit[@]}" unshare --net || fail "cannot make the client end's network namespace"
client_end=${holders[1]}
in_client=(nsenter --target "$client_end" --net "${enter_user[@]}")

"${in_unit[@]}" ip link set lo up &&
    "${in_unit[@]}" ip link add eth0 type veth peer name kelclient &&
    "${in_unit[@]}" ip addr add "$UNIT_ADDRESS/24" broadcast "$BROADCAST" dev eth0 &&
    "${in_unit[@]}" ip link set kelclient netns "$client_end" &&
    "${in_unit[@]}" ip link set eth0 up &&
    "${in_client[@]}" ip link set lo up &&
    "${in_client[@]}" ip addr add "$CLIENT_ADDRESS/24" broadcast "$BROADCAST" dev kelclient &&
    "${in_client[@]}" ip link set kelclient up ||
    fail "cannot set up the network between the unit and the client end"
echo "$client_end" >"$run_dir/client-end.pid"

say "the unit is at $UNIT_ADDRESS; the client end at $CLIENT_ADDRESS (scripts/unit-client.sh, make client)"
say "board root $board_root"

# The unit runs in a process group of its own: Ctrl-C reaches it once,
# through the trap above, while this script waits to start it again.
set -m
run_unit "the unit" "$board_root" "$run_dir/unit.pid" "$@"
