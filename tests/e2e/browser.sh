#!/usr/bin/env bash
# zoq NV in tmux at 80x25, every row filled through its picker, editor or
# browser: the callsign, the file to send walked to from C:\ through the
# browser, the label, the split size (the part count follows it), the
# category, the computer and the text to include. Esc then ends the program.
set -euo pipefail
build=$(cd "$1" && pwd)
# A valid 8.3 name, so that the browser lists it as it is.
work=$(mktemp -d /tmp/zbXXXXXX)
dos_work="C:\\TMP\\$(basename "$work" | tr '[:lower:]' '[:upper:]')\\"
session="zoq-browser-$$"
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$work"' EXIT

source "$(dirname "$0")/tmux_session.bash"
# Menu row n (1 to 10) from row `row`, then Enter.
row=1
open_row() {
  while [ "$row" -lt "$1" ]; do keys Down; row=$((row + 1)); done
  while [ "$row" -gt "$1" ]; do keys Up; row=$((row - 1)); done
  keys Enter
}
# The page position (1-14) of the browser row named $2 on screen $1, or
# nothing. A row's text starts in screen column 7, behind the highlight.
position_of() {
  local n=0 line
  while IFS= read -r line; do
    n=$((n + 1))
    if [ "${line:6:${#2}+1}" = "$2 " ]; then
      echo "$n"
      return
    fi
  done < <(printf '%s\n' "$1" | sed -n 8,21p)
}
# In a freshly listed directory (highlight on the first row): pages until
# the row named $1 is in sight, moves onto it and presses Enter.
pick() {
  local page pos
  page=$(settled)
  for _ in $(seq 60); do
    pos=$(position_of "$page" "$1")
    if [ -n "$pos" ]; then
      for _ in $(seq 2 "$pos"); do keys Down; done
      keys Enter
      return 0
    fi
    keys PgDn
    # The last page does not change; any other is drawn anew.
    for _ in $(seq 30); do
      [ "$(screen)" != "$page" ] && break
      sleep 0.1
    done
    [ "$(screen)" = "$page" ] && fail "no row $1 in the listing"
    page=$(settled)
  done
  fail "no row $1 after 60 pages"
}
title_is() { wait_for "╔╔$1═"; }

head -c 20000 /dev/urandom >"$work/data.bin"
printf 'Some words to include.\r\n' >"$work/note.txt"

export LC_ALL=C.UTF-8
tmux new-session -d -s "$session" -x 80 -y 25 -c "$work" "bash --norc --noprofile"
tmux send-keys -t "$session" "PS1='$ '; clear" Enter
keys "'$build/zoq' NV; echo \"EXIT=\$?\"" Enter
wait_for "Type Send    : Send Split File"

open_row 3
wait_for "NEW Callsign:"
keys "ik0abc" Enter
wait_for "Callsign     : IK0ABC"

open_row 4
title_is 'C:\'
pick TMP
title_is 'C:\TMP\'
pick "$(basename "$work" | tr '[:lower:]' '[:upper:]')"
title_is "$dos_work"
pick DATA.BIN
wait_for "Files Select : ${dos_work}DATA.BIN 19k 3 Parts"

open_row 5
wait_for "NEW Label: │"
keys "  a   test file" Enter
wait_for "Label        : A test file                    Up IK0ABC "

open_row 6
wait_for "NEW Bytes:"
keys "32000" Enter
wait_for "Files Select : ${dos_work}DATA.BIN 19k 1 Parts"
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
title_is 'C:\'
pick TMP
title_is 'C:\TMP\'
pick "$(basename "$work" | tr '[:lower:]' '[:upper:]')"
title_is "$dos_work"
pick NOTE.TXT
wait_for "Include Text : ${dos_work}NOTE.TXT"

keys Escape
wait_for "EXIT=1"
echo "PASS"
