# Helpers of the end-to-end checks, sourced after `tmx` (tmux on the check's own socket) is
# defined; the window under test is the session "t".

fail() {
  echo "FAIL: $*"
  echo "--- screen:"
  tmx capture-pane -p -t t | sed -e 's/ *$//' | cat -A || true
  exit 1
}

# Polls until the command succeeds, for at most five seconds.
wait_until() {
  local what=$1
  shift
  for _ in $(seq 250); do
    if "$@"; then return 0; fi
    sleep 0.02
  done
  fail "timed out waiting for $what"
}

screen_has() { tmx capture-pane -p -t t | grep -qF -- "$1"; }
