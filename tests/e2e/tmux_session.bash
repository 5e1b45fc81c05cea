# Shared by the end-to-end scripts (sourced, not a test of its own): one tmux
# session named by $session, read and driven from the script.

fail() { echo "FAIL: $*"; echo "--- screen:"; tmux capture-pane -p -t "$session" || true; exit 1; }
screen() { tmux capture-pane -p -t "$session"; }
# Waits until the screen shows the text (fixed string), at most 10 seconds.
wait_for() {
  for _ in $(seq 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "never shown: $1"
}
keys() { tmux send-keys -t "$session" "$@"; }
# The screen once it has stopped changing (at most 3 seconds).
settled() {
  local last now
  last=$(screen)
  for _ in $(seq 30); do
    sleep 0.1
    now=$(screen)
    [ "$now" = "$last" ] && break
    last=$now
  done
  printf '%s\n' "$last"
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
