# network-namespace.sh - sourced first by an end-to-end test that needs a network of its own: the
# test runs again inside a private network namespace whose loopback also carries the public
# address 100.128.0.1, with the shared fixture (end-to-end.sh) loaded.
if [ -z "${TOVRA_E2E_NETNS:-}" ]; then
  for how in "unshare --net" "unshare --net --map-root-user"; do
    if $how true 2>/dev/null; then
      TOVRA_E2E_NETNS=1 exec $how bash "$0" "$@"
    fi
  done
  # ctest reports this status as skipped (SKIP_RETURN_CODE): the test did not run.
  echo "skipped: no private network namespace can be made here"
  exit 77
fi

source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

ip link set lo up
ip addr add 100.128.0.1/32 dev lo
