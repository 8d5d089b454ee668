# What the launchers of the simulated board share (sourced by run-unit.sh and
# run-rack.sh): the run folder's lock, the namespaces of the private network
# and a unit's run that starts it again after a reboot.

say() { echo "run: $*"; }
fail() { echo "run: $*" >&2; exit 1; }

require_tools() {
    local tool
    for tool in unshare nsenter ip flock; do
        command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (util-linux, iproute2): run 'make setup'"
    done
}

# One run per folder: the lock is held on descriptor 9 until the launcher ends.
lock_run_dir() {
    mkdir -p "$1" || fail "cannot make $1"
    exec 9>"$1/lock"
    flock -n 9 || fail "a unit already runs from $1"
}

# Namespaces are held by idle processes (their pids in `holders`); one is
# ready once it runs `sleep`, after every namespace change before it.
holders=()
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

end_holders() {
    local pid
    for pid in "${holders[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
}

# As root the namespaces are plain network namespaces; otherwise the first
# one made also makes an unprivileged user namespace, which the others join.
user_ns=()
enter_user=()
if [ "$(id -u)" -ne 0 ]; then
    user_ns=(--user --map-root-user)
    enter_user=(--user --preserve-credentials)
fi

# A unit's run: COMMAND... in the namespace the words in `in_unit` enter, with
# the board root given, started again while it asks for a reboot. Its pid is
# in `unit` while it runs, and in PIDFILE; `stopping=1` (see stop_unit) ends
# the run once the unit stops. LABEL names the unit in the lines.
stopping=0
unit=
run_unit() {
    local label=$1 board_root=$2 pid_file=$3 status=0
    shift 3
    while [ "$stopping" -eq 0 ]; do
        rm -f "$board_root/reboot-requested"
        "${in_unit[@]}" env KEL_BOARD_ROOT="$board_root" "$@" &
        unit=$!
        echo "$unit" >"$pid_file"
        # A stop that came while it was being started.
        [ "$stopping" -eq 0 ] || kill -TERM "$unit" 2>/dev/null
        while :; do
            wait "$unit"
            status=$?
            kill -0 "$unit" 2>/dev/null || break
        done
        unit=
        if [ "$stopping" -eq 0 ] && [ -e "$board_root/reboot-requested" ]; then
            say "$label rebooted (status $status): starting it again"
            continue
        fi
        break
    done
    rm -f "$pid_file"
    say "$label stopped (status $status)"
    return "$status"
}

stop_unit() {
    stopping=1
    [ -n "$unit" ] && kill -TERM "$unit" 2>/dev/null
}
