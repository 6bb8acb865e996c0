#!/usr/bin/env bash
# The library's layers include one way only: the host binding (host/) at the
# bottom, the bus (bus/) above it, the module framework (framework/)
# above the bus, the families (families/) and the builds (builds/) on top.
# In the simulator, the module series (modsim/series/) include only its module
# API, and only its registry includes them.
# Fails, naming each line, when an include runs down from a higher layer.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
# check FILES... -- FORBIDDEN-PREFIX...
check() {
  local files=() forbidden=()
  while [ "$1" != "--" ]; do files+=("$1"); shift; done
  shift
  forbidden=("$@")
  [ ${#files[@]} -eq 0 ] && return
  local prefix
  for prefix in "${forbidden[@]}"; do
    if grep -Hn "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$prefix" "${files[@]}"; then
      status=1
    fi
  done
}

shopt -s nullglob
check host/*.h host/*.cpp -- bus/ framework/ families/ builds/
check bus/*.h bus/*.cpp -- framework/ families/ builds/
check framework/*.h framework/*.cpp -- families/ builds/
# The simulator's module series see its engine only through module.h and
# series.h; of the engine, only the registry's list knows the series.
check modsim/series/*.h modsim/series/*.cpp -- modsim/cli modsim/dispatch modsim/faults \
  modsim/line modsim/modsim.h modsim/pacing modsim/port modsim/pty modsim/registry \
  modsim/simulator
engine=()
for f in modsim/*.h modsim/*.cpp; do [ "$f" != modsim/registry.cpp ] && engine+=("$f"); done
check "${engine[@]}" -- modsim/series/

if [ $status -ne 0 ]; then
  echo "check-layers: each include above runs up from a lower layer" \
       "(from the bottom: host/, bus/, framework/, families/ and builds/;" \
       "modsim/series/ sees modsim/module.h and series.h only)" >&2
fi
exit $status
