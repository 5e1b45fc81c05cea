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
