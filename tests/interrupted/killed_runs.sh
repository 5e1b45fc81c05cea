#!/usr/bin/env bash
# Every qorva run that changes files, killed at each of its file-changing
# system calls (strace's fault injection kills it as it enters the call),
# then run again with the same command: what the kill leaves must be
# finished by the rerun, or be complete under its own name. An error
# report or correction file that exists is whole (its checksum line is
# filled in and its last line there), and a decoded file under its name
# is the original with the original's time.
set -euo pipefail
build=$(cd "$1" && pwd)
qorva="$build/qorva"
command -v strace >/dev/null || { echo "strace is missing (scripts/deps installs it)"; exit 1; }
export TZ=UTC0 LC_ALL=C
work=$(mktemp -d /tmp/killed_runs.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The calls that create, write, cut, name, date or remove a file.
kinds=(openat write pwrite64 ftruncate copy_file_range linkat rename renameat2 unlink unlinkat utimensat mkdir)
failures=0
points=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Fixtures: a file of three parts; the same parts with a line that no
# repair saves (so the decode writes a metafile and an error report); the
# sender's correction file for it; a metafile that lacks one more line,
# with that correction file (which leaves a line missing); a capture that
# holds the parts.
mkdir sender clean damaged corrected partial capture
head -c 20000 /dev/urandom >sender/data.bin
touch -d '2001-02-03 04:05:06' sender/data.bin
(cd sender && "$qorva" data.bin -SB 10000 -Y >/dev/null)
cp sender/data.p?? clean/
cp sender/data.p?? damaged/
sed -i '5s/^.../AAA/' damaged/data.p02
cp damaged/data.p?? corrected/
(cd corrected && { "$qorva" data.p01 -Y >/dev/null || true; })
[ -f corrected/data.qmf ] && [ -f corrected/data.err ] || { echo "the damaged set wrote no metafile"; exit 1; }
(cd sender && "$qorva" ../corrected/data.err data.bin -Y >/dev/null)
mv sender/data.cor corrected/
cp damaged/data.p?? partial/
sed -i '7s/^.../AAA/' partial/data.p03
(cd partial && { "$qorva" data.p01 -Y >/dev/null || true; } && rm data.p??)
cp corrected/data.cor partial/
for p in sender/data.p??; do
  printf 'From: somebody\r\nSubject: a part\r\n\r\n'
  cat "$p"
  printf '\r\n73\r\n'
done >capture/capture.txt
rm sender/data.p??
original_time=$(stat -c %Y sender/data.bin)

# Whether a guarded text file (report, correction file) is whole.
whole_text() {
  [ ! -e "$1" ] || { grep -q $'^CRC [0-9A-F]\{4\}\r$' "$1" && tail -c 13 "$1" | grep -q '^ stop_text\.'; }
}

# Whether the decoded file, if present, is the original with its time.
decoded_or_absent() {
  [ ! -e data.bin ] || { cmp -s data.bin ../sender/data.bin && [ "$(stat -c %Y data.bin)" = "$original_time" ]; }
}

# What each run must have reached once it has run to its end.
finished_decode() { decoded_or_absent && [ -e data.bin ] && [ ! -e data.qmf ]; }
finished_report() {
  [ -f data.qmf ] && whole_text data.err && [ -f data.err ] && [ ! -e data.bin ] || return 1
  # The report is the sender's to answer, and the answer completes the file.
  local check
  check=$(mktemp -d "$work/check.XXXXXX")
  cp data.qmf data.err "$check/"
  cp -p ../sender/data.bin "$check/sent.bin"
  (cd "$check" && "$qorva" data.err sent.bin -Y >/dev/null && rm sent.bin && "$qorva" data.cor -Y >/dev/null &&
    cmp -s data.bin ../sender/data.bin)
}
finished_cor() { [ -f data.cor ] && whole_text data.cor; }
finished_correct() { finished_decode; }

# scenario NAME FIXTURE FINISHED COMMAND...: the command killed at each
# call of each kind, in a fresh copy of the fixture, then rerun.
scenario() {
  local name=$1 fixture=$2 finished=$3
  shift 3
  rm -rf run && cp -a "$fixture" run
  (cd run && strace -f -qq -o ../trace.txt -e trace="$(IFS=,; echo "${kinds[*]}")" "$@" >/dev/null 2>&1) || true
  (cd run && $finished) || { fail "$name: the run itself does not finish"; return; }
  local kind count n seen=""
  for kind in "${kinds[@]}"; do
    count=$(grep -c -E "^[0-9]+ +$kind\(" trace.txt || true)
    [ "$count" -gt 0 ] || continue
    seen+=" $kind $count"
    for ((n = 1; n <= count; n++)); do
      points=$((points + 1))
      rm -rf run && cp -a "$fixture" run
      { (cd run && strace -f -qq -o /dev/null -e trace="$kind" -e inject="$kind:signal=KILL:when=$n" "$@" \
        >/dev/null 2>&1) || true; } 2>/dev/null
      (cd run && whole_text data.err && whole_text data.cor && decoded_or_absent) ||
        fail "$name: killed at $kind #$n of $count, a file is half written"
      (cd run && { "$@" >../rerun.txt 2>&1 || true; })
      (cd run && $finished) || fail "$name: killed at $kind #$n of $count, the rerun does not finish: $(tr -d '\r' <rerun.txt | tail -3)"
    done
  done
  echo "$name, killed at each call:$seen"
}


scenario decode clean finished_decode "$qorva" data.p01 -Y
scenario report damaged finished_report "$qorva" data.p01 -Y
scenario correction corrected finished_correct "$qorva" data.cor -Y
scenario partial-correction partial finished_report "$qorva" data.cor -Y
cp -a corrected sender_side && rm sender_side/data.cor sender_side/data.qmf && cp -p sender/data.bin sender_side/sent.bin
scenario correction-files sender_side finished_cor "$qorva" data.err sent.bin -Y
scenario scan capture finished_decode "$qorva" --scan capture.txt -Y

echo "$points kill points, $failures failures"
[ "$failures" = 0 ]
