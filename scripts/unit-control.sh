#!/usr/bin/env bash
# Gives a running board a command through its control pipe, e.g.
#   scripts/unit-control.sh plug PORT | unplug PORT | route DOVPORT [UNIT:]CIPPORT [private]
#   | unroute DOVPORT | fault PORT drop N|corrupt N|delay MS|clear | matrix
#   | pod DOVPORT | granted DOVPORT | events DOVPORT | ask DOVPORT [UNIT:]CIPPORT [private]
#   | answer DOVPORT | add DOVPORT | unlock DOVPORT | rename DOVPORT [UNIT:]CIPPORT NAME
# and prints the board's answer (also among the unit's lines; in a rack it
# names the unit). Exit status: 0 done as asked, 1 refused or not answered,
# 2 a command the board does not know.
#   KEL_RUN_DIR     folder of the run's state (default build/run)
#   KEL_UNIT        in a rack, the unit (its board root is $KEL_RUN_DIR/unitN)
#   KEL_BOARD_ROOT  the board root (default $KEL_RUN_DIR/board)
set -uo pipefail

# The longest a board takes to answer: a route or a pod waits up to 10 s, and
# the board answers one command after the other.
ANSWER_WAIT=60
# The board drops longer lines.
MAX_LINE=256

fail() { echo "control: $*" >&2; exit 1; }

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...] (the board's commands: see its start-up lines)" >&2; exit 2; }
run_dir=$(realpath -m "${KEL_RUN_DIR:-build/run}")
default_root=$run_dir/board
[ -z "${KEL_UNIT:-}" ] || default_root=$run_dir/unit$KEL_UNIT
pipe=$(realpath -m "${KEL_BOARD_ROOT:-$default_root}")/control
[ -p "$pipe" ] || fail "no control pipe at $pipe (start the unit with 'make run')"

# The board answers into a pipe of our own, named in the line, which is open
# for reading before the line goes: the board never waits for it.
reply_dir=$(mktemp -d "${TMPDIR:-/tmp}/kel-control.XXXXXX") || fail "cannot make a folder for the answer"
trap 'rm -rf "$reply_dir"' EXIT
reply=$reply_dir/answer
case $reply in *[[:space:]]*) fail "the answer's folder $reply_dir holds a blank: set TMPDIR to another" ;; esac
mkfifo -m 600 "$reply" || fail "cannot make the answer's pipe $reply"
exec 3<>"$reply"
line="reply-to $reply $*"
[ ${#line} -le $MAX_LINE ] || fail "the command is too long for the board ($MAX_LINE characters with the answer's pipe)"

# Nobody reads the pipe while no unit runs: the write would wait for ever.
if ! timeout 5 sh -c 'printf "%s\n" "$1" >"$2"' control "$line" "$pipe"; then
    fail "no board reads $pipe: is the unit running?"
fi
if ! IFS= read -r -t "$ANSWER_WAIT" -u 3 answer; then
    fail "no answer from the board at $pipe within $ANSWER_WAIT s (\"$*\")"
fi
status=${answer%% *}
[[ $status =~ ^[0-9]+$ ]] || fail "the board answered \"$answer\""
echo "${answer#* }"
exit "$status"
