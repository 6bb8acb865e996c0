#!/usr/bin/env bash
# Configures build/CONFIG with the one set of options every command builds it
# with: the demo, show.sh, the soak and the tests share build/plain, so that
# none of them undoes another's build. A warning fails the build in both.
#
#   scripts/configure.sh plain|sanitize
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-} in
  plain) sanitize=OFF ;;
  sanitize) sanitize=ON ;;
  *) echo "usage: $0 plain|sanitize" >&2; exit 2 ;;
esac
echo "configure: build/$1 (cmake) ..."
cmake -S . -B "build/$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVNX_WERROR=ON \
  -DVNX_SANITIZE=$sanitize >/dev/null
