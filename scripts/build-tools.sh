#!/usr/bin/env bash
# Builds, into the configured build folder DIR, what the README's commands run
# besides the tests: the stand-in host, the module simulator, the installer,
# the benchmark and the three plug-ins (the target `programs`). Shows the
# build's own progress lines (a build that is up to date says nothing more),
# with CMAKE_BUILD_PARALLEL_LEVEL jobs (default: one per core).
#
#   scripts/build-tools.sh DIR
set -euo pipefail
echo "build: the host, the simulator, the installer, the benchmark and the plug-ins in $1 ..."
cmake --build "$1" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target programs |
  { grep -v 'Built target' || true; }
