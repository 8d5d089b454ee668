#!/usr/bin/env bash
# Gives a running board a command through its control pipe, e.g.
#   scripts/unit-control.sh plug PORT | unplug PORT | route DOVPORT [UNIT:]CIPPORT [private]
#   | unroute DOVPORT | fault PORT drop N|corrupt N|delay MS|clear | matrix
#   | pod DOVPORT | granted DOVPORT | events DOVPORT | ask DOVPORT [UNIT:]CIPPORT [private]
#   | answer DOVPORT | add DOVPORT | unlock DOVPORT | rename DOVPORT [UNIT:]CIPPORT NAME
# The board answers with a line among the unit's lines.
#   KEL_RUN_DIR     folder of the run's state (default build/run)
#   KEL_UNIT        in a rack, the unit (its board root is $KEL_RUN_DIR/unitN)
#   KEL_BOARD_ROOT  the board root (default $KEL_RUN_DIR/board)
set -uo pipefail

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...] (the board's commands: see its start-up lines)" >&2; exit 2; }
run_dir=$(realpath -m "${KEL_RUN_DIR:-build/run}")
default_root=$run_dir/board
[ -z "${KEL_UNIT:-}" ] || default_root=$run_dir/unit$KEL_UNIT
pipe=$(realpath -m "${KEL_BOARD_ROOT:-$default_root}")/control
[ -p "$pipe" ] || { echo "control: no control pipe at $pipe (start the unit with 'make run')" >&2; exit 1; }
# Nobody reads the pipe while no unit runs: the write would wait for ever.
if ! timeout 5 sh -c 'printf "%s\n" "$1" >"$2"' control "$*" "$pipe"; then
    echo "control: no board reads $pipe: is the unit running?" >&2
    exit 1
fi
echo "control: sent \"$*\"; the board answers among the unit's lines"
