#!/usr/bin/env bash
# zoq beside a real Linux FBB mailbox: a throw-away fbb (tests/peers/fbb),
# kept after it has imported a message of its own, gives zoq its
# configuration through FBBCONF. zoq, started where no DOS program lies,
# takes "Import in FBB" and the configuration's import file; two sends
# create that file and then append to it, and fbb imports every message of
# both exactly. Needs root and fbb (scripts/deps installs it).
set -euo pipefail
source "$(dirname "$0")/tmux_session.bash"
source "$(dirname "$0")/fbb_peer.bash"
e2e_setup "$1"
remove_at_exit "$work.seed" "$work.first"
printf 'SP N0SYS < QQ1ABC\r\nSeed\r\nThe mailbox works.\r\n/EX\r\n\r\n' >"$work.seed"
mailbox=$("$peer/check-import.sh" --keep "$work.seed" 2>&1 >/dev/null | sed -n 's/^kept FBB instance: //p')
[ -z "$mailbox" ] || remove_at_exit "$mailbox"
[ -n "$mailbox" ] && [ -f "$mailbox/conf/fbb.conf" ] || fail "no throw-away mailbox"
FBBCONF=$mailbox/conf/fbb.conf  # given to zoq on its command line: a tmux server keeps its own environment
import=$(sed -n 's/^import = //p' "$FBBCONF")
[ -n "$import" ] && [ ! -e "$import" ] || fail "the mailbox's import file: '$import'"

cd "$work"
printf 'QQ1ABC 5850\r\n' >QVX.DAT
head -c 12000 /dev/urandom >PROGRAM.ZIP  # three parts

open_shell

# One job from the menu: the file, a label, a category, F2.
send() {
  keys "clear; FBBCONF='$FBBCONF' '$build/zoq' NV; echo \"EXIT=\$?\"" Enter
  wait_for "Type select  : Import in FBB"
  send_program_zip "$1"
}

send "first send"
[ -f "$import" ] || fail "no import file at $import"
[ "$(ls -A "$(dirname "$import")" | grep -v -x 'mail[0-9]' || true)" = "$(basename "$import")" ] ||
  fail "beside the import file: $(ls -A "$(dirname "$import")")"
[ "$(grep -a -c $'^/EX\r$' "$import")" = 4 ] || fail "the first send is not four messages"
cp "$import" "$work.first"

send "second send"
cmp -n "$(wc -c <"$work.first")" "$work.first" "$import" || fail "the second send did not append"
[ "$(grep -a -c $'^/EX\r$' "$import")" = 8 ] || fail "the two sends are not eight messages"
[ ! -e MAIL.IN ] || fail "MAIL.IN written in the working directory"
grep -q '^Send PROGRAM.ZIP' QVX.LOG || fail "no log record"

"$peer/check-import.sh" --expect 8 "$import" >"$work/check.log" 2>&1 ||
  { cat "$work/check.log"; fail "fbb did not import the messages exactly"; }
echo "PASS"
