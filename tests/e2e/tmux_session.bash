# Shared by the end-to-end scripts (sourced, not a test of its own): the
# set-up every script makes, and one tmux session named by $session, read
# and driven from the script. Every wait here is on what the screen shows;
# a bound only turns a wait that never ends into a failure.

# e2e_setup BUILD: sets build (the folder of the programs), work (a fresh
# directory of an 8.3 name, which the browser lists as it is), dos_work (its
# DOS name) and session (named after the script), exports the locale and
# time zone every script reads the screen and files in, and ends at exit
# the sessions opened with open_shell and removes the work directory and
# whatever remove_at_exit names.
e2e_setup() {
  build=$(cd "$1" && pwd)
  work=$(mktemp -d /tmp/ZQXXXXXX)
  dos_work=$(basename "$work" | tr '[:lower:]' '[:upper:]')
  session="zoq-$(basename "$0" .sh)-$$"
  e2e_sessions=()
  e2e_removed=("$work")
  trap e2e_cleanup EXIT
  export LC_ALL=C.UTF-8 TZ=UTC0
}
remove_at_exit() { e2e_removed+=("$@"); }
e2e_cleanup() {
  local s
  for s in "${e2e_sessions[@]}"; do tmux kill-session -t "$s" 2>/dev/null || true; done
  rm -rf "${e2e_removed[@]}"
}
# open_shell [ROWS]: the session $session, 80 columns by ROWS (25), a
# plain shell in $work with the prompt "$ ".
open_shell() {
  tmux new-session -d -s "$session" -x 80 -y "${1:-25}" -c "$work" "bash --norc --noprofile"
  e2e_sessions+=("$session")
  keys "PS1='$ '" Enter
}

fail() { echo "FAIL: $*"; echo "--- screen:"; tmux capture-pane -p -t "$session" || true; exit 1; }
screen() { tmux capture-pane -p -t "$session"; }
keys() { tmux send-keys -t "$session" "$@"; }
# until_true WHAT COMMAND...: polls the command until it succeeds, at most
# 30 seconds, and fails with WHAT if it never does.
until_true() {
  local what=$1 deadline=$((SECONDS + 30))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what"
    sleep 0.1
  done
}
shows() { screen | grep -qF -- "$1"; }
hides() { ! shows "$1"; }
# Waits until the screen shows the text (fixed string), or until it no
# longer does.
wait_for() { until_true "never shown: $1" shows "$1"; }
wait_gone() { until_true "${2:-still shown: $1}" hides "$1"; }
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
# The browser's page rows (1-14) that show its highlight: a white full
# block at either end of the row (moving on leaves it red on the red).
# Read from the screen with its colours, the foreground carried from cell
# to cell as the terminal draws it.
lit_rows() {
  local n=0 line col fg=39 params p left right
  while IFS= read -r line; do
    n=$((n + 1)) col=0 left="" right=""
    while [ -n "$line" ]; do
      if [[ $line =~ ^$'\e'\[([0-9\;]*)m ]]; then
        params=${BASH_REMATCH[1]}
        for p in ${params//;/ }; do
          case $p in 0 | 39) fg=39 ;; 3[0-7] | 9[0-7]) fg=$p ;; esac
        done
        line=${line:${#BASH_REMATCH[0]}}
        continue
      fi
      [ "$col" = 4 ] && left=$fg${line:0:1}
      [ "$col" = 53 ] && right=$fg${line:0:1}
      line=${line:1} col=$((col + 1))
    done
    if [ "$n" -ge 8 ] && [ "$n" -le 21 ] && [ "$left" = 97█ ] && [ "$right" = 97█ ]; then
      echo $((n - 7))
    fi
  done < <(tmux capture-pane -p -e -t "$session")
  return 0
}
lit_alone() { [ "$(lit_rows)" = "$1" ]; }
# In a freshly listed directory (highlight on the first row): pages until
# the row named $1 is in sight, moves onto it and presses Enter.
# A terminal draws a page from the top down, so a page is read only once a
# later key has shown its effect: the highlight moved to the second row.
pick() {
  until_true "no highlight on the first row" lit_alone 1
  keys Down
  until_true "the highlight did not move down" lit_alone 2
  local pos
  for _ in $(seq 60); do
    pos=$(position_of "$(screen)" "$1")
    if [ -n "$pos" ]; then
      if [ "$pos" = 1 ]; then keys Up; else for _ in $(seq 3 "$pos"); do keys Down; done; fi
      keys Enter
      return 0
    fi
    # The last page does not turn: the highlight stays on the second row.
    keys PgDn
    until_true "no row $1 in the listing" lit_alone 1
    # The first row is whole once its highlight is: a page of one row.
    if [ "$(position_of "$(screen)" "$1")" = 1 ]; then
      keys Enter
      return 0
    fi
    keys Down
    until_true "the highlight did not move down" lit_alone 2
  done
  fail "no row $1 after 60 pages"
}
# One job from zoq's menu, on its first row: PROGRAM.ZIP of C:\TMP\$dos_work
# (three parts), the label $1, the category after _PRIVAT_, F2; returns
# once zoq has ended.
send_program_zip() {
  keys Down Down Down Enter
  browse_to "$dos_work" PROGRAM.ZIP
  wait_for "Files Select : C:\\TMP\\$dos_work\\PROGRAM.ZIP 11k 3 Parts"
  keys Down Enter
  wait_for "NEW Label:"
  keys "$1" Enter
  wait_for "Label        : "
  keys Down Down Enter
  wait_for "Type-Category"
  keys Down Enter
  wait_for "Type file    : 4DOS"
  keys F2
  wait_for "EXIT=1"
}
# From the browser's listing of C:\ through C:\TMP\ and its subdirectory $1
# (a DOS name) to the row $2, taken with Enter.
browse_to() {
  wait_for '╔╔C:\═'
  pick TMP
  wait_for '╔╔C:\TMP\═'
  pick "$1"
  wait_for "╔╔C:\\TMP\\$1\\═"
  pick "$2"
}
# On the main menu: types the label "packet tools" (row 5) and picks the
# category after _PRIVAT_ (row 7), which makes the type file 4DOS.
label_and_category() {
  keys Down Enter
  wait_for "NEW Label:"
  keys "packet tools" Enter
  wait_for "Label        : Packet tools"
  keys Down Down Enter
  wait_for "Type-Category"
  keys Down Enter
  wait_for "Type file    : 4DOS"
}
