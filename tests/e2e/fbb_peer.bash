# The throw-away FBB mailbox the mailbox tests feed (tests/peers/fbb, run
# offline in a network namespace of its own): sets peer, or ends the test
# as skipped (77) where root or fbb is missing.
peer=$(cd "$(dirname "${BASH_SOURCE[0]}")/../peers/fbb" && pwd)
if [ "$(id -u)" != 0 ] || [ ! -x /usr/sbin/xfbbd ]; then
  echo "SKIP: needs root and /usr/sbin/xfbbd"
  exit 77
fi
