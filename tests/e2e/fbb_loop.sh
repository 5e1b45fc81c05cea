#!/usr/bin/env bash
# The whole loop through a real mailbox: zoq's F2 writes MAIL.IN, a real FBB
# (run offline by the peer's check-import.sh) imports it and stores one file
# per message; the receiving operator keeps that store, less one message
# lost on the link, and scans it with qorva --scan DIR --missing-parts; the
# error report goes back to the sender, whose correction files, saved as
# one capture, complete the file byte for byte.
# Skipped (77) where FBB or root (for its private network namespace) is
# missing.
set -euo pipefail
source "$(dirname "$0")/tmux_session.bash"
source "$(dirname "$0")/fbb_peer.bash"
e2e_setup "$1"
cd "$work"
printf 'QQ1ABC 5850\r\n' >QVX.DAT
head -c 40000 /dev/urandom >PROGRAM.ZIP  # seven parts of 5850 bytes at most
touch -d '1992-01-06 12:34:56' PROGRAM.ZIP
touch BINSERV.EXE

open_shell
keys "clear; '$build/zoq' NV; echo \"EXIT=\$?\"" Enter
wait_for "Type select  : Import in FBB"
keys Down Down Down Enter  # row 4, the file to send
browse_to "$dos_work" PROGRAM.ZIP
wait_for "Files Select : C:\\TMP\\$dos_work\\PROGRAM.ZIP"
label_and_category
keys F2
wait_for "EXIT="
[ -f MAIL.IN ] || fail "no MAIL.IN: $(ls)"

# The mailbox imports every message as written and stores one file each.
bash "$peer/check-import.sh" --keep MAIL.IN >import.log 2>&1 || fail "FBB refused MAIL.IN: $(cat import.log)"
kept=$(sed -n 's/^kept FBB instance: //p' import.log)
[ -z "$kept" ] || remove_at_exit "$kept"
[ -d "$kept/data/mail" ] || fail "no FBB store: $(cat import.log)"

# The operator's copy of the store, less the message of part 2.
mkdir -p receiver sender
cp -r "$kept/data/mail" receiver/store
lost=$(grep -a -l -r '^ go_qv. 002 of' receiver/store) || fail "no message holds part 2"
rm "$lost"
cd receiver
status=0
"$build/qorva" --scan store --missing-parts -Y >scan.log || status=$?
[ "$status" = 11 ] || fail "scan of the store: status $status: $(tr '\r' '\n' <scan.log | tail -20)"
grep -q "^'program.zip', [0-9]* parts: found 001 003-[0-9]*; missing 002.$" scan.log ||
  fail "what the scan found: $(grep -a "program" scan.log)"
grep -q "^'program.zip' map: +\.+*$" scan.log || fail "no map: $(grep -a map scan.log)"
[ -f program.err ] || fail "no error report"

# The sender answers; the receiver saves the answer as one capture.
cp program.err ../sender/
cp -p ../PROGRAM.ZIP ../sender/program.zip
(cd ../sender && "$build/qorva" program.err -Y >/dev/null) || fail "the sender could not answer"
cat ../sender/program.c* >answers.txt
"$build/qorva" --scan answers.txt -Y >answers.log || fail "the answers: $(tail -5 answers.log)"
cmp program.zip ../PROGRAM.ZIP || fail "the file that came back differs"
[ "$(stat -c %Y program.zip)" = "$(stat -c %Y ../PROGRAM.ZIP)" ] || fail "its file time differs"
echo "PASS: $(grep -a "map:" scan.log)"
