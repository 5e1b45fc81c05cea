#!/usr/bin/env bash
# Sends a real file from the menu with F2: zoq NV in tmux at 80x25, in a
# directory where BINSERV.EXE makes the output type FBB. The file and the
# text to include are chosen with the file browser, the label typed, the
# category picked; then MAIL.IN, QVX.LOG and what is left in the directory
# are checked, and the parts cut out of MAIL.IN decode to the original.
set -euo pipefail
source "$(dirname "$0")/tmux_session.bash"
e2e_setup "$1"
cd "$work"
printf 'QQ1ABC 5850\r\n' >QVX.DAT
head -c 12000 /dev/urandom >PROGRAM.ZIP  # three parts of 4960 bytes at most
printf 'A note for the readers\r\nwithout a last line end' >NOTE.TXT
touch -d '1992-01-06 12:34:56' PROGRAM.ZIP
touch BINSERV.EXE
# Received files under the names of the job's own part files.
printf 'received part\r\n' >program.p01
printf 'received info\r\n' >rogramp.qvl
remove_at_exit "$work.orig"
cp -p PROGRAM.ZIP "$work.orig"

open_shell
keys "clear; '$build/zoq' NV; echo \"EXIT=\$?\"" Enter
wait_for "Type select  : Import in FBB"

keys Down Down Down Enter  # row 4, the file to send
browse_to "$dos_work" PROGRAM.ZIP
wait_for "Files Select : C:\\TMP\\$dos_work\\PROGRAM.ZIP 11k 3 Parts"
expected_files="BINSERV.EXE
NOTE.TXT
PROGRAM.ZIP
QVX.DAT
program.p01
rogramp.qvl"
[ "$(ls -A | LC_ALL=C sort)" = "$expected_files" ] || fail "the part count left: $(ls -A)"
label_and_category
keys Down Down Down Enter  # row 10, the text to include
browse_to "$dos_work" NOTE.TXT
wait_for "Include Text : C:\\TMP\\$dos_work\\NOTE.TXT"

keys F2
wait_for "Assembled 3 Split of the PROGRAM.ZIP"
wait_for "EXIT=1"

# The messages in MAIL.IN: text, info and three file messages, in order.
[ -f MAIL.IN ] || fail "no MAIL.IN: $(ls)"
titles=$(grep -a -A1 '^SB QSPLIT @ITA < QQ1ABC' MAIL.IN | grep -a -v -e '^SB ' -e '^--' | tr -d '\r')
expected_titles="ZOQ PROGRAM.ZIP Text
ZOQ PROGRAM.ZIP Info
ZOQ PROGRAM.ZIP 1/3 4DOS-IBM <+QVX
ZOQ PROGRAM.ZIP 2/3 4DOS-IBM <+QVX
ZOQ PROGRAM.ZIP 3/3 4DOS-IBM <+QVX"
[ "$titles" = "$expected_titles" ] || fail "titles: $titles"
[ "$(grep -a -c $'^/EX\r$' MAIL.IN)" = 5 ] || fail "not five /EX lines"
[[ "$(grep -a -A1 '^without a last line end' MAIL.IN | tail -1)" == "-- End comunication ---"* ]] ||
  fail "the text is not followed by its closing rule"
grep -a -q $'^Date/Time: Mon Jan 06 12:34:56 1992\r$' MAIL.IN || fail "Date/Time line"
grep -a -q $'^Label    : Packet tools                   Up QQ1ABC\r$' MAIL.IN || fail "Label line"

log=$(cat QVX.LOG)
[[ "$log" =~ ^"Send PROGRAM.ZIP     from Call  QQ1ABC in Time "[A-Z][a-z]{2}\ [A-Z][a-z]{2}\ [0-9]{2}\ [0-9:]{8}\ [0-9]{4}$ ]] ||
  fail "QVX.LOG: $(cat -A QVX.LOG)"
[ "$(wc -c <QVX.LOG)" = 72 ] || fail "QVX.LOG is not one record with a single line feed"

[ "$(cat program.p01)" = $'received part\r' ] || fail "program.p01 was touched"
[ "$(cat rogramp.qvl)" = $'received info\r' ] || fail "rogramp.qvl was touched"
left=$(ls -A | grep -v -x -e QVX.DAT -e PROGRAM.ZIP -e NOTE.TXT -e BINSERV.EXE -e MAIL.IN -e QVX.LOG \
  -e program.p01 -e rogramp.qvl || true)
[ -z "$left" ] || fail "left behind: $left"

# The round trip: each file message's part cut out into a file of its
# part's name, then qorva on the first.
mkdir received
awk -v dir=received '
  /^Part [0-9]+\/[0-9]+ of the / { split($2, kp, "/"); name = sprintf("%s/program.p%02x", dir, kp[1]); getline; body = 1; next }
  body && /^\/EX\r$/ { body = 0; close(name); next }
  body { print > name }
' MAIL.IN
# The line before "/EX" is the message's own line end, not the part's.
for part in received/*; do truncate -s -2 "$part"; done
[ "$(ls received)" = "$(printf 'program.p01\nprogram.p02\nprogram.p03')" ] || fail "parts cut out: $(ls received)"
(cd received && "$build/qorva" program.p01 >/dev/null) || fail "qorva could not decode the parts"
decoded=received/$(ls received | grep -i -x program.zip || true)
cmp "$decoded" "$work.orig" || fail "decoded file differs"
[ "$(stat -c %Y "$decoded")" = "$(stat -c %Y "$work.orig")" ] || fail "decoded file time differs"
echo "PASS"
