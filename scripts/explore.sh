#!/usr/bin/env bash
# The wire model explored exhaustively (docs/serial.md, "Every order the
# model allows, explored"): every scenario of a scope, each schedule run
# through the real scheduler, blocking transaction and reply reader on the
# test clock. Prints how many schedules each scenario covered, in what time,
# and, for each kind of violation, how many schedules showed it and the
# readable trace of the first (with the --only and --path that replay it).
# Exits 1 when any schedule broke a rule.
#
#   scripts/explore.sh [small|large] [--only TEXT] [--most N] [--traces N]
#                      [--quantum MS] [--path P]
#
# "small" is the test suite's scope (WireModel); "large" (the default) more
# faults per schedule, every kind of spoilt line, lines over each other, the
# device away during a rest, a new experiment while lines are owed and three
# modules. Environment: VNX_BUILD_DIR, a build to run as it is; without it
# the script builds what it runs into build/plain.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scope=large
if [ $# -gt 0 ] && [[ $1 != --* ]]; then
  scope=$1
  shift
fi
case $scope in
  small | large) ;;
  *)
    echo "explore: the scope is small or large, not \"$scope\"" >&2
    echo "usage: $0 [small|large] [--only TEXT] [--most N] [--traces N] [--quantum MS] [--path P]" >&2
    exit 2
    ;;
esac
build=${VNX_BUILD_DIR:-$root/build/plain}
if [ -z "${VNX_BUILD_DIR:-}" ]; then
  # Set up, configured and built as the other commands do.
  "$root/scripts/setup.sh"
  "$root/scripts/configure.sh" plain
  "$root/scripts/build-tools.sh" "$build" wire_explore
fi
start=$(date +%s)
status=0
"$build/tests/wire_explore" "$scope" "$@" || status=$?
echo "explore: $scope scope took $(($(date +%s) - start)) s"
exit $status
