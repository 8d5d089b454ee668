#!/usr/bin/env bash
# Runs a rack of units on simulated boards, as a rack file describes it (see
# racks/cascade3.rack): each unit is a process of its own with its own board
# root and network namespace, units are cabled to each other as the file
# says, and every unit and the client end sit on one private network segment
# (a bridge in a namespace of ours): unit N is 10.77.0.N/24, the client end
# 10.77.0.200/24, broadcasts reach them all, nothing reaches the machine's
# own network. As root plain network namespaces; otherwise all live inside an
# unprivileged user namespace.
#
#   scripts/run-rack.sh RACKFILE COMMAND...    e.g. racks/cascade3.rack build/host/startup/kelapp
#
# The units' lines go to the terminal. A unit that reboots is started again;
# Ctrl-C (or SIGTERM) stops every unit in order, the last first, and so does a
# unit that stops by itself.
#   KEL_RUN_DIR  folder of the run's state (default build/run): each unit's
#                board root unitN/ (its board.conf written from the rack file
#                at every start), the cables' sockets, the pids of the units
#                (unitN.pid) and of the client end's holder (client-end.pid)
# scripts/unit-client.sh runs a program in the client end (the client with
# --unit 10.77.0.N), KEL_UNIT=N scripts/unit-control.sh gives unit N's board
# a command.
set -uo pipefail
. "$(dirname "$0")/run-common.sh"

SEGMENT=10.77.0
CLIENT_ADDRESS=$SEGMENT.200
BROADCAST=$SEGMENT.255

[ $# -ge 2 ] || { echo "usage: $0 RACKFILE COMMAND... (the units' program, behind its emulator if any)" >&2; exit 2; }
rack_file=$1
shift
[ -r "$rack_file" ] || fail "cannot read the rack file $rack_file"
require_tools

run_dir=$(realpath -m "${KEL_RUN_DIR:-build/run}")
lock_run_dir "$run_dir"

# The rack file: `unit N` starts a unit's board description (the lines of a
# board.conf), `cable A:P B:Q` joins unit A's port P to unit B's port Q, one
# end on a CIP-side port (129 on), the other on a DOV-side port (1 to 16).
units=()
declare -A board_lines=() cabled=()
cables=()
bad() { fail "$rack_file, line $number: $*"; }
port_of() {
    [[ $1 =~ ^([0-9]{1,2}):([0-9]{1,3})$ ]] || bad "'$1' is no UNIT:PORT"
    [ -n "${board_lines[${BASH_REMATCH[1]}]+set}" ] || bad "no unit ${BASH_REMATCH[1]} before this line"
    [ -z "${cabled[$1]+set}" ] || bad "$1 is cabled already (line ${cabled[$1]})"
    cabled[$1]=$number
}
number=0
current=
while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    text=${line%%#*}
    read -r -a words <<<"$text"
    [ ${#words[@]} -eq 0 ] && continue
    case ${words[0]} in
    unit)
        [[ ${#words[@]} -eq 2 && ${words[1]} =~ ^[1-9][0-9]?$ ]] || bad "a unit is 'unit N', N from 1 to 99"
        [ -z "${board_lines[${words[1]}]+set}" ] || bad "unit ${words[1]} is there already"
        current=${words[1]}
        units+=("$current")
        board_lines[$current]=""
        ;;
    cable)
        [ ${#words[@]} -eq 3 ] || bad "a cable is 'cable UNIT:PORT UNIT:PORT'"
        port_of "${words[1]}"
        port_of "${words[2]}"
        a=${words[1]#*:} b=${words[2]#*:}
        if ! { [ "$a" -ge 129 ] && [ "$b" -le 16 ]; } && ! { [ "$b" -ge 129 ] && [ "$a" -le 16 ]; }; then
            bad "a cable joins a CIP-side port (129 on) to a DOV-side port (1 to 16)"
        fi
        [ "${words[1]%%:*}" != "${words[2]%%:*}" ] || bad "a cable joins two units"
        cables+=("${words[1]} ${words[2]}")
        ;;
    *)
        [ -n "$current" ] || bad "a board line before the first 'unit N'"
        board_lines[$current]+="$line"$'\n'
        ;;
    esac
done <"$rack_file"
[ ${#units[@]} -gt 0 ] || fail "$rack_file has no unit"

# Each unit's board.conf: its number, its lines and its ends of the cables. A
# cable's socket is named after its CIP-side end, which listens there.
mkdir -p "$run_dir/cables" || fail "cannot make $run_dir/cables"
for n in "${units[@]}"; do
    mkdir -p "$run_dir/unit$n" || fail "cannot make $run_dir/unit$n"
    {
        echo "# Written from $rack_file at the rack's start: change that instead."
        echo "unit = $n"
        printf '%s' "${board_lines[$n]}"
        for cable in "${cables[@]}"; do
            read -r a b <<<"$cable"
            [ "${a#*:}" -ge 129 ] || { t=$a; a=$b; b=$t; }
            socket="$run_dir/cables/unit${a%%:*}-${a#*:}"
            if [ "${a%%:*}" = "$n" ]; then echo "link ${a#*:} $socket"; fi
            if [ "${b%%:*}" = "$n" ]; then echo "link ${b#*:} $socket"; fi
        done
    } >"$run_dir/unit$n/board.conf" || fail "cannot write $run_dir/unit$n/board.conf"
done

supervisors=()
stopping_rack=0
end_rack() {
    end_holders
    rm -f "$run_dir/client-end.pid"
}
trap end_rack EXIT
trap 'stopping_rack=1' INT TERM

# The segment: a bridge that every unit's eth0 and the client end's
# interface hang off.
hold unshare "${user_ns[@]}" --net ||
    fail "cannot make a network namespace (needs root, or unprivileged user namespaces)"
in_segment=(nsenter --target "${holders[0]}" --net "${enter_user[@]}")
"${in_segment[@]}" ip link set lo up &&
    "${in_segment[@]}" ip link add kelrack type bridge &&
    "${in_segment[@]}" ip link set kelrack up ||
    fail "cannot make the network segment"

# A namespace on the segment: its interface NAME at ADDRESS; its holder's pid in `end`.
join_segment() {
    local name=$1 address=$2 side=$3
    hold "${in_segment[@]}" unshare --net || return 1
    end=${holders[-1]}
    local in_end=(nsenter --target "$end" --net "${enter_user[@]}")
    "${in_segment[@]}" ip link add "$side" type veth peer name "$name" netns "$end" &&
        "${in_segment[@]}" ip link set "$side" master kelrack &&
        "${in_segment[@]}" ip link set "$side" up &&
        "${in_end[@]}" ip link set lo up &&
        "${in_end[@]}" ip addr add "$address/24" broadcast "$BROADCAST" dev "$name" &&
        "${in_end[@]}" ip link set "$name" up
}

join_segment kelclient "$CLIENT_ADDRESS" client || fail "cannot set up the client end"
echo "$end" >"$run_dir/client-end.pid"

# Each unit's run in a process group of its own (Ctrl-C reaches only this
# script), stopped by SIGTERM.
set -m
for n in "${units[@]}"; do
    join_segment eth0 "$SEGMENT.$n" "unit$n" || fail "cannot set up unit $n's network"
    (
        trap stop_unit TERM
        in_unit=(nsenter --target "$end" --net "${enter_user[@]}")
        run_unit "unit $n" "$run_dir/unit$n" "$run_dir/unit$n.pid" "$@"
    ) &
    supervisors+=("$!")
    say "unit $n is at $SEGMENT.$n, board root $run_dir/unit$n"
done
say "the client end is at $CLIENT_ADDRESS (scripts/unit-client.sh, make client UNIT=N)"
say "rack of ${#units[@]} units from $rack_file"

# Until Ctrl-C, or a unit that stops for good.
ended=0
while [ "$stopping_rack" -eq 0 ]; do
    wait -n
    ended=$?
    [ "$stopping_rack" -eq 0 ] || break
    for pid in "${supervisors[@]}"; do
        kill -0 "$pid" 2>/dev/null || stopping_rack=1
    done
done
trap '' INT TERM
status=0
for ((i = ${#supervisors[@]} - 1; i >= 0; i--)); do
    kill -TERM "${supervisors[i]}" 2>/dev/null
    wait "${supervisors[i]}"
    unit_status=$?
    # A unit's run that ended by itself was reaped by the wait above.
    [ "$unit_status" -ne 127 ] || unit_status=$ended
    [ "$unit_status" -eq 0 ] || status=$unit_status
done
say "the rack stopped (status $status)"
exit "$status"
