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

# Waits until the screen stops changing, so that what is read is what the
# program shows after the last key.
settle() {
  local before after
  before=$(screen)
  for _ in $(seq 50); do
    sleep 0.15
    after=$(screen)
    [ "$after" = "$before" ] && return 0
    before=$after
  done
  fail "the screen never settled"
}
# The page position (1-14) of the file browser's row named $1, or nothing.
# A row's text starts in screen column 7, behind the highlight.
browser_row() {
  local n=0 line
  while IFS= read -r line; do
    n=$((n + 1))
    if [ "${line:6:${#1}+1}" = "$1 " ]; then
      echo "$n"
      return
    fi
  done < <(screen | sed -n 8,21p)
}
# In a freshly listed directory (highlight on the first row): turns pages
# until the row named $1 is in sight, moves onto it and takes it with Enter.
browse() {
  local page pos
  for _ in $(seq 60); do
    settle
    pos=$(browser_row "$1")
    if [ -n "$pos" ]; then
      for _ in $(seq 2 "$pos"); do keys Down; done
      keys Enter
      return 0
    fi
    page=$(screen)
    keys PgDn
    # The last page is not drawn anew: if nothing changes, there is no such row.
    for _ in $(seq 30); do
      [ "$(screen)" != "$page" ] && continue 2
      sleep 0.1
    done
    fail "no row $1 in the listing"
  done
  fail "no row $1 after 60 pages"
}
# From the browser's listing of C:\ through C:\TMP\ and its subdirectory $1
# (a DOS name) to the row $2, taken with Enter.
browse_to() {
  wait_for '╔╔C:\═'
  browse TMP
  wait_for '╔╔C:\TMP\═'
  browse "$1"
  wait_for "╔╔C:\\TMP\\$1\\═"
  browse "$2"
}
