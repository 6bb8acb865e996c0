#!/usr/bin/env bash
# Checks the format, then builds everything twice (plain and with sanitizers)
# and runs every test.
set -euo pipefail
usage="usage: scripts/test.sh
  Checks the format and the layers, then configures, builds and tests
  build/plain and build/sanitize (CMAKE_BUILD_PARALLEL_LEVEL jobs, default
  all cores). It takes no arguments."
case ${1:-} in
  "") ;;
  -h|--help) echo "$usage"; exit 0 ;;
  *) echo "test: unknown argument \"$1\"" >&2; echo "$usage" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/check-format.sh
./scripts/check-layers.sh
# Under the emulator (see setup.sh) the leak check never ends; the other
# sanitizer checks still run. There a sanitized program's heap has about
# half a gigabyte: the freed memory held back to catch late uses (256 MB by
# default) is kept to 64 MB, else a process that runs a suite's tests one
# after another runs out of room.
if grep -qs enabled /proc/sys/fs/binfmt_misc/qemu-i386; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:quarantine_size_mb=64"
fi
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
for cfg in plain sanitize; do
  dir=build/$cfg
  ./scripts/configure.sh $cfg
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
done
