#!/usr/bin/env bash
# zoq in tmux as a Linux terminal meets it: a window one row short (asked to
# grow, then told how to get 25 rows), Alt+X as ESC and "x", Ctrl-C on the
# menu and in the callsign prompt, the keypad in application mode, a
# terminal without an alternate screen, TERM=dumb, and a file-size limit.
set -euo pipefail
source "$(dirname "$0")/tmux_session.bash"
e2e_setup "$1"
pane_output="$work.pane"
remove_at_exit "$pane_output"
terminal_given_back() {
  [ "$(tmux display -p -t "$session" '#{alternate_on}')" = 0 ] || fail "alternate screen still on"
  [ "$(tmux display -p -t "$session" '#{cursor_flag}')" = 1 ] || fail "cursor still hidden"
}
start_zoq() {
  keys "clear; $1 '$build/zoq' NV$2; echo \"EXIT=\$?\"" Enter
}

open_shell 24
tmux pipe-pane -t "$session" -O "cat >'$pane_output'"

start_zoq "" ""
wait_for "ZOQ needs a terminal of 80x25; this one is 80x24."
wait_for "To get 25 rows"
until_true "the terminal was not asked to grow" grep -qF $'\e[8;25;80t' "$pane_output"
tmux resize-window -t "$session" -x 80 -y 25
wait_for "Type Send    : Send Split File"
keys M-x  # Alt+X as a terminal sends it, ESC and "x" at once: no Esc
keys Down
wait_for "Selezione tipo di Terminale: Write new QVX.OK"
keys C-c
wait_for "EXIT=1"
terminal_given_back
[ -z "$(ls -A "$work")" ] || fail "files left behind: $(ls -A "$work")"

# The callsign prompt has no other way out.
start_zoq "" ""
wait_for "Type Send    : Send Split File"
keys Down Down Enter
wait_for "NEW Callsign:"
keys qq0 C-c
wait_for "EXIT=1"
terminal_given_back

# The keypad as terminals send it while a full-screen program runs: ESC O M
# is Enter, ESC O q the "1" that cancels the browser.
start_zoq "" ""
wait_for "Type Send    : Send Split File"
tmux send-keys -t "$session" -l $'\eOM'
wait_for "Insert Type Send"
keys Escape
wait_gone "Insert Type Send"  # a lone ESC is Esc once nothing follows it
keys Down Down Down Enter
wait_for '╔╔C:\═'
tmux send-keys -t "$session" -l $'\eOq'
wait_gone '╔╔C:\═' "the keypad's 1 did not cancel the browser"
wait_for "Selezione tipo di lavoro"
keys Escape
wait_for "EXIT=1"

# Without an alternate screen the menu is cleared when the program ends:
# the prompt comes on an empty screen.
start_zoq "TERM=vt100" ""
wait_for "Type Send    : Send Split File"
keys Escape
wait_for "EXIT=1"
[ "$(screen | head -1)" = "EXIT=1" ] || fail "the screen was not cleared"
screen | grep -qF "Type Send" && fail "the menu stayed on the screen"

start_zoq "TERM=dumb" ""
wait_for "EXIT=1"
wait_for "zoq: the terminal cannot place the cursor (TERM=dumb)"

# Under a file-size limit the settings file cannot be written: the program
# says so and ends the orderly way instead of being killed by SIGXFSZ.
start_zoq "(ulimit -f 0;" ")"
wait_for "Type Send    : Send Split File"
keys Down Down Enter
wait_for "NEW Callsign:"
keys qq0xyz Enter
wait_for "Cannot open output file."
wait_for "EXIT=1"
terminal_given_back
echo "PASS"
