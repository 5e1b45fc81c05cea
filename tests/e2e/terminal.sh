#!/usr/bin/env bash
# zoq in tmux as a Linux terminal meets it: a window one row short (asked to
# grow, then told how to get 25 rows), Alt+X as ESC and "x", Ctrl-C on the
# menu and in the callsign prompt, the keypad in application mode, a
# terminal without an alternate screen, TERM=dumb, and a file-size limit.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
pane_output="$work.pane"
session="zoq-terminal-$$"
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$work" "$pane_output"' EXIT

source "$(dirname "$0")/tmux_session.bash"
expect_line() { screen | grep -qF -- "$1" || fail "missing: $1"; }
terminal_given_back() {
  [ "$(tmux display -p -t "$session" '#{alternate_on}')" = 0 ] || fail "alternate screen still on"
  [ "$(tmux display -p -t "$session" '#{cursor_flag}')" = 1 ] || fail "cursor still hidden"
}
start_zoq() {
  keys "clear; $1 '$build/zoq' NV$2; echo \"EXIT=\$?\"" Enter
}

export LC_ALL=C.UTF-8
tmux new-session -d -s "$session" -x 80 -y 24 -c "$work" "bash --norc --noprofile"
tmux pipe-pane -t "$session" -O "cat >'$pane_output'"
keys "PS1='$ '" Enter

start_zoq "" ""
wait_for "ZOQ needs a terminal of 80x25; this one is 80x24."
expect_line "To get 25 rows"
grep -qF $'\e[8;25;80t' "$pane_output" || fail "the terminal was not asked to grow"
tmux resize-window -t "$session" -x 80 -y 25
wait_for "Type Send    : Send Split File"
keys Escape x  # Alt+X as a terminal sends it: no Esc
sleep 0.3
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
sleep 0.3
keys Down Down Down Enter
wait_for '╔╔C:\═'
tmux send-keys -t "$session" -l $'\eOq'
sleep 0.3
wait_for "Selezione tipo di lavoro"
screen | grep -qF '╔╔C:\═' && fail "the keypad's 1 did not cancel the browser"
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
expect_line "zoq: the terminal cannot place the cursor (TERM=dumb)"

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
