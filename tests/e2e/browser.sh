#!/usr/bin/env bash
# zoq NV in tmux at 80x25, every row filled through its picker, editor or
# browser: the callsign, the file to send walked to from C:\ through the
# browser, the label, the split size (the part count follows it), the
# category, the computer and the text to include. Esc then ends the program.
set -euo pipefail
source "$(dirname "$0")/tmux_session.bash"
e2e_setup "$1"
dos_dir="C:\\TMP\\$dos_work\\"
# Menu row n (1 to 10) from row `row`, then Enter.
row=1
open_row() {
  while [ "$row" -lt "$1" ]; do keys Down; row=$((row + 1)); done
  while [ "$row" -gt "$1" ]; do keys Up; row=$((row - 1)); done
  keys Enter
}

head -c 20000 /dev/urandom >"$work/data.bin"
printf 'Some words to include.\r\n' >"$work/note.txt"

open_shell
keys "clear; '$build/zoq' NV; echo \"EXIT=\$?\"" Enter
wait_for "Type Send    : Send Split File"

open_row 3
wait_for "NEW Callsign:"
keys "ik0abc" Enter
wait_for "Callsign     : IK0ABC"

open_row 4
browse_to "$dos_work" DATA.BIN
wait_for "Files Select : ${dos_dir}DATA.BIN 19k 3 Parts"

open_row 5
wait_for "NEW Label: │"
keys "  a   test file" Enter
wait_for "Label        : A test file                    Up IK0ABC "

open_row 6
wait_for "NEW Bytes:"
keys "32000" Enter
wait_for "Files Select : ${dos_dir}DATA.BIN 19k 1 Parts"
wait_for "Bytes Split  : 32000"
[ "$(cat "$work/QVX.DAT")" = "$(printf 'IK0ABC 32000\r')" ] || fail "QVX.DAT holds: $(cat -A "$work/QVX.DAT")"

open_row 7
wait_for "╔ Type-Category ═"
keys Down Down Enter
wait_for "Type file    : QORVA"

open_row 8
wait_for "╔ Type-Computer ═"
keys Down Enter
wait_for "Computer     : ATARI St"

open_row 10
browse_to "$dos_work" NOTE.TXT
wait_for "Include Text : ${dos_dir}NOTE.TXT"

keys Escape
wait_for "EXIT=1"
echo "PASS"
