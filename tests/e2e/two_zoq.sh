#!/usr/bin/env bash
# Two zoq in one mailbox directory, as two operator windows: one leaves
# with Esc while the other's job encodes, then both send at the same time.
# Every job must reach MAIL.IN whole, and each program may remove only its
# own work files.
set -euo pipefail
source "$(dirname "$0")/tmux_session.bash"
e2e_setup "$1"
first="$session-a" second="$session-b"
cd "$work"
printf 'QQ1ABC 5850\r\n' >QVX.DAT
head -c 12000 /dev/urandom >PROGRAM.ZIP  # three parts
head -c 9000 /dev/urandom >OTHER.ZIP     # two parts
touch BINSERV.EXE

start_zoq() {
  session=$1
  open_shell
  keys "clear; '$build/zoq' NV; echo \"EXIT=\$?\"" Enter
  wait_for "Type select  : Import in FBB"
}

# The menu of session $1 filled for the file $2 of $3 parts, up to F2.
fill_menu() {
  session=$1
  keys Down Down Down Enter  # row 4, the file to send
  browse_to "$dos_work" "$2"
  wait_for "Files Select : C:\\TMP\\$dos_work\\$2"
  wait_for "$3 Parts"
  keys Down Enter  # row 5, the label
  wait_for "NEW Label:"
  keys "packet tools" Enter
  wait_for "Label        : Packet tools"
  keys Down Down Enter  # row 7, the category
  wait_for "Type-Category"
  keys Down Enter
  wait_for "Type file    : 4DOS"
}

jobs_in_mail() { grep -a -c $'^/EX\r$' MAIL.IN 2>/dev/null || true; }

# Round 1: the second program ends while the first one's job encodes.
start_zoq "$first"
start_zoq "$second"
fill_menu "$first" PROGRAM.ZIP 3
session=$first keys F2
session=$first wait_for "Encoding PROGRAM.ZIP in Split"
session=$second keys Escape
session=$second wait_for "EXIT=1"
session=$first wait_for "EXIT=1"
session=$first screen | grep -q "Break" && session=$first fail "the first job broke off"
[ "$(jobs_in_mail)" = 4 ] || fail "MAIL.IN holds $(jobs_in_mail) messages, not the info and 3 parts"
[ "$(wc -l <QVX.LOG)" = 1 ] || fail "QVX.LOG: $(cat QVX.LOG)"

# Round 2: both send at once.
tmux kill-session -t "$first"
tmux kill-session -t "$second"
start_zoq "$first"
start_zoq "$second"
fill_menu "$first" PROGRAM.ZIP 3
fill_menu "$second" OTHER.ZIP 2
session=$first keys F2
session=$second keys F2
session=$first wait_for "EXIT=1"
session=$second wait_for "EXIT=1"
[ "$(jobs_in_mail)" = 11 ] || fail "MAIL.IN holds $(jobs_in_mail) messages, not 4 + 4 + 3"
[ "$(wc -l <QVX.LOG)" = 3 ] || fail "QVX.LOG: $(cat QVX.LOG)"
[ ! -e "$(printf '\xc3\x86%.0s' 1 2 3 4 5 6 7 8).DIR" ] || fail "the work directory stayed: $(ls -A)"
echo "PASS"
