# Shared by the end-to-end scripts: reading the tmux pane of $session.
# Sourced, not run (only *.sh files here are tests).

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
expect_line() { screen | grep -qF -- "$1" || fail "missing: $1"; }
