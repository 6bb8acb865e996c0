#!/usr/bin/env bash
# Builds, into the configured build folder DIR, what the README's commands run
# besides the tests: the stand-in host, the module simulator, the installer,
# the benchmark and the three plug-ins (the target `programs`). Shows the
# build's own progress lines (a build that is up to date says nothing more),
# with CMAKE_BUILD_PARALLEL_LEVEL jobs (default: one per core). With TARGETs,
# those instead.
#
#   scripts/build-tools.sh DIR [TARGET...]
set -euo pipefail
dir=$1
shift
if [ $# -eq 0 ]; then
  echo "build: the host, the simulator, the installer, the benchmark and the plug-ins in $dir ..."
  set -- programs
else
  echo "build: $* in $dir ..."
fi
cmake --build "$dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "$@" |
  { grep -v 'Built target' || true; }
