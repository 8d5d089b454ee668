#!/usr/bin/env bash
# Runs the unit on the simulated board as a user meets it, in a private
# network: the unit's end is eth0 = 10.77.0.1/24, the client end
# 10.77.0.2/24 (broadcast 10.77.0.255), and nothing reaches the machine's own
# network. As root the two ends are plain network namespaces; otherwise both
# live inside an unprivileged user namespace.
#
#   scripts/run-unit.sh COMMAND...     e.g. build/host/app/startup/kelapp
#
# The unit's lines go to the terminal. A reboot of the unit starts it again
# (same board root, same network); Ctrl-C (or SIGTERM) stops it in order.
# Started in the background of another script, which ignores SIGINT for it,
# it stops on SIGTERM alone.
#   KEL_RUN_DIR     folder of the run's state (default build/run): the board
#                   root, the pids of the unit (unit.pid) and of the client
#                   end's holder (client-end.pid)
#   KEL_BOARD_ROOT  the board root (default $KEL_RUN_DIR/board)
# scripts/unit-client.sh runs a program in the client end, scripts/unit-control.sh
# plugs, unplugs and routes.
set -uo pipefail

UNIT_ADDRESS=10.77.0.1
CLIENT_ADDRESS=10.77.0.2
BROADCAST=10.77.0.255

say() { echo "run: $*"; }
fail() { echo "run: $*" >&2; exit 1; }

[ $# -ge 1 ] || { echo "usage: $0 COMMAND... (the unit's program, behind its emulator if any)" >&2; exit 2; }
for tool in unshare nsenter ip flock; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (util-linux, iproute2): run 'make setup'"
done

run_dir=$(realpath -m "${KEL_RUN_DIR:-build/run}")
board_root=$(realpath -m "${KEL_BOARD_ROOT:-$run_dir/board}")
mkdir -p "$run_dir" "$board_root" || fail "cannot make $run_dir"
exec 9>"$run_dir/lock"
flock -n 9 || fail "a unit already runs from $run_dir"

holders=()
unit=
stopping=0
end_network() {
    local pid
    for pid in "${holders[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -f "$run_dir/client-end.pid" "$run_dir/unit.pid"
}
trap end_network EXIT
trap 'stopping=1; [ -n "$unit" ] && kill -INT "$unit" 2>/dev/null' INT TERM

# Namespaces are held by idle processes; one is ready once it runs `sleep`,
# after every namespace change before it.
hold() {
    "$@" sleep infinity &
    holders+=("$!")
    local pid=$! i
    for ((i = 0; i < 200; i++)); do
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = sleep ] && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

user_ns=()
enter_user=()
if [ "$(id -u)" -ne 0 ]; then
    user_ns=(--user --map-root-user)
    enter_user=(--user --preserve-credentials)
fi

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
status=0
while :; do
    rm -f "$board_root/reboot-requested"
    "${in_unit[@]}" env KEL_BOARD_ROOT="$board_root" "$@" &
    unit=$!
    echo "$unit" >"$run_dir/unit.pid"
    while :; do
        wait "$unit"
        status=$?
        kill -0 "$unit" 2>/dev/null || break
    done
    unit=
    if [ "$stopping" -eq 0 ] && [ -e "$board_root/reboot-requested" ]; then
        say "the unit rebooted (status $status): starting it again"
        continue
    fi
    break
done
say "the unit stopped (status $status)"
exit "$status"
