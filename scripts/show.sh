#!/usr/bin/env bash
# Builds the three plug-ins, the stand-in host and the other programs the
# README shows (scripts/build-tools.sh), then shows what each plug-in
# registers with the host and the driver menu it inserts.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
dir=build/plain
./scripts/configure.sh plain
./scripts/build-tools.sh "$dir"
host="$dir/vnxhost/vnxhost"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for build in 5K 3K 24K; do
  plugin="$dir/plugins/QarLink_$build.so"
  echo "== QarLink_$build.so"
  echo "-- registered module types (command, class, default name, description, sizes, help context)"
  "$host" --host-dir "$work" classes "$plugin"
  echo "-- host main menu after set-up"
  "$host" --host-dir "$work" menu "$plugin"
done
