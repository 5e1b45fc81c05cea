#!/usr/bin/env bash
# A bulletin with recovery messages through a real FBB mailbox: zoq
# --recovery 2 sends a file of three parts, fbb (tests/peers/fbb) imports
# the messages and stores them, the operator saves them as the mailbox
# keeps them (m_NNNNNN.mes), two of the file messages are lost, and
# qorva --scan gives the file back whole. Needs root and fbb (scripts/deps
# installs it).
set -euo pipefail
source "$(dirname "$0")/tmux_session.bash"
source "$(dirname "$0")/fbb_peer.bash"
e2e_setup "$1"
cd "$work"
printf 'QQ1ABC 5850\r\n' >QVX.DAT
head -c 12000 /dev/urandom >PROGRAM.ZIP  # three parts

open_shell
keys "clear; '$build/zoq' NV --recovery 2 --import '$work/bulletin.in'; echo \"EXIT=\$?\"" Enter
wait_for "in parti(Split) + 2 Recovery"
send_program_zip "bulletin"
[ -f bulletin.in ] || fail "no import file"
grep -q ' with 2 recovery parts$' QVX.LOG || fail "the log does not record the recovery parts"

# Info, three file and two recovery messages, as fbb stores them.
status=0
mailbox=$("$peer/check-import.sh" --keep --expect 6 bulletin.in 2>&1 >check.log | sed -n 's/^kept FBB instance: //p') ||
  status=$?
[ -z "$mailbox" ] || remove_at_exit "$mailbox"
[ "$status" = 0 ] || { cat check.log; fail "fbb did not import the messages exactly"; }
[ -n "$mailbox" ] || fail "no kept mailbox"
mkdir saved
find "$mailbox/data/mail" -name 'm_*.mes' -exec cp {} saved/ \;
[ "$(ls saved | wc -l)" = 6 ] || fail "fbb stored $(ls saved | wc -l) messages"
for lost in "Part 1/3 of the PROGRAM.ZIP" "Part 3/3 of the PROGRAM.ZIP"; do
  rm "$(grep -l -a -F "$lost" saved/*.mes)"
done

mkdir received
cd received
"$build/qorva" --scan ../saved/*.mes -Y >scan.log 2>&1 || { cat scan.log; fail "the scan did not complete the file"; }
grep -q "missing 001 003; recovery parts 001-002." scan.log || { cat scan.log; fail "the scan's account of the set"; }
cmp program.zip ../PROGRAM.ZIP || fail "the file is not the one sent"
echo "PASS"
