#!/usr/bin/env bash
# zoq NV in tmux at 80x25 in an empty directory: type a callsign and a
# destination, read the screen and QVX.DAT, leave with Esc and check the
# exit code and that the shell's screen came back.
set -euo pipefail
source "$(dirname "$0")/tmux_session.bash"
e2e_setup "$1"

open_shell
keys "clear; echo SHELL-BEFORE" Enter
wait_for "SHELL-BEFORE"
keys "'$build/zoq' NV; echo \"EXIT=\$?\"" Enter
wait_for "Type Send    : Send Split File"
[ "$(tmux display -p -t "$session" '#{alternate_on}')" = 1 ] || fail "not on the alternate screen"

wait_for "╔ ZOQ 1.11 by Tarvio QQ0QQQ ═"
wait_for "╔╣ Esc Abort, ◄─┘ Change, ↑↓ Select, F2 Start ╠═"
wait_for "╚═══════════════════════════════════════════════════════════════════════════╝"
wait_for "║  Bytes Split  : 10000 "
wait_for "║  Destination  : SB QSPLIT @ITA "
wait_for "Selezione tipo di lavoro   : Invio Programma in parti(Split)"
[ "$(screen | head -1)" = "$(printf '▓%.0s' $(seq 80))" ] || fail "background row"

keys Down Down Enter
wait_for "NEW Callsign:"
keys "qq0xyz" Enter
wait_for "Callsign     : QQ0XYZ"
[ "$(cat "$work/QVX.DAT")" = "$(printf 'QQ0XYZ 10000\r')" ] || fail "QVX.DAT holds: $(cat -A "$work/QVX.DAT")"

for _ in 1 2 3 4 5 6; do keys Down; done
keys Enter
wait_for "NEW Destination:"
wait_for "example  SB QSPLIT @ITA , SP QQ0QQQ @QQ0QQQ , ..."
keys "sb all @ita" Enter
wait_for "Destination  : SB QALL @ITA"
keys Up
wait_for "Tipo di Computer           : IBM-Ms Dos"
wait_for "║  Callsign     : QQ0XYZ "

keys Escape
wait_for "EXIT=1"
wait_for "SHELL-BEFORE"
screen | grep -qF "Type Send" && fail "the menu is still on the shell's screen"
[ "$(tmux display -p -t "$session" '#{alternate_on}')" = 0 ] || fail "alternate screen still on"
[ "$(tmux display -p -t "$session" '#{cursor_flag}')" = 1 ] || fail "cursor still hidden"
[ -z "$(ls -A "$work" | grep -v '^QVX.DAT$')" ] || fail "files left behind: $(ls -A "$work")"

# A terminal too small gets a message; SIGTERM still gives the terminal back.
# zoq takes the pid of the shell that writes it down, so the test signals
# only the process it started.
keys "clear; sh -c 'echo \$\$ > \"$work/zoq.pid\"; exec \"$build/zoq\" NV'; echo \"EXIT=\$?\"" Enter
wait_for "Callsign     : QQ0XYZ"
tmux resize-window -t "$session" -x 60 -y 20
wait_for "ZOQ needs a terminal of 80x25; this one is 60x20."
tmux resize-window -t "$session" -x 80 -y 25
wait_for "Callsign     : QQ0XYZ"
zoq_pid=$(cat "$work/zoq.pid") || fail "no zoq process"
kill -TERM "$zoq_pid"
wait_for "EXIT=143"
[ "$(tmux display -p -t "$session" '#{alternate_on}')" = 0 ] || fail "alternate screen on after SIGTERM"
[ "$(tmux display -p -t "$session" '#{cursor_flag}')" = 1 ] || fail "cursor hidden after SIGTERM"
echo "PASS"
