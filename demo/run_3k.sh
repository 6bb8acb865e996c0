#!/usr/bin/env bash
# A 3K controller end to end: builds the plug-ins, plays a controller
# (address 01 on COM1) with an 8-channel input card in slot 0 and a
# 32-channel output card in slot 1 on a pseudo-terminal (unless VNX_COM_DIR
# already names real ports), runs the worksheet demo/demo_3k.vws through
# `vnxhost run` for a few seconds and prints what the input card's channels
# read and what the output card was switched to.
#
#   demo/run_3k.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
./scripts/setup.sh
dir=build/plain
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVNX_SANITIZE=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" >/dev/null

work=$(mktemp -d)
sim=""
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The host's folder: the drivers' settings file with COM1 at 9600 baud.
printf '[Com Ports]\nNumComPorts=1\nComPort#0=1,3,8,1,0,1\n' >"$work/XX02.ini"

if [ -z "${VNX_COM_DIR:-}" ]; then
  export VNX_COM_DIR="$work/com"
  # The input card's lines 0 and 2 are set, line 1 is clear.
  "$dir/modsim/modsim" --dir "$VNX_COM_DIR" --baud 9600 --module 1:01:controller \
    --card 1:01:0:3067:in=0x05 --card 1:01:1:3049 >"$work/modsim.log" &
  sim=$!
  for _ in $(seq 50); do [ -e "$VNX_COM_DIR/COM1" ] && break; sleep 0.1; done
fi

cp "$dir/plugins/QarLink_3K.so" "$work/"
echo "Running demo/demo_3k.vws for $seconds s on the controller in $VNX_COM_DIR ..."
status=0
"$dir/vnxhost/vnxhost" --host-dir "$work" run "$work/QarLink_3K.so" demo/demo_3k.vws \
  --seconds "$seconds" --csv "$work/samples.csv" || status=$?

# One line per output: samples, min, max and last value (5.0 set, 0.0 clear).
awk -F, '
  NR == 1 { for (i = 2; i <= NF; ++i) name[i] = $i; n = NF; next }
  { for (i = 2; i <= n; ++i) if ($i != "") {
      v = $i + 0; c[i]++; last[i] = v
      if (c[i] == 1) { lo[i] = v; hi[i] = v }
      if (v < lo[i]) lo[i] = v; if (v > hi[i]) hi[i] = v } }
  END {
    printf "%-22s %7s %9s %9s %9s\n", "output", "samples", "min", "max", "last"
    for (i = 2; i <= n; ++i)
      if (c[i]) printf "%-22s %7d %9.3f %9.3f %9.3f\n", name[i], c[i], lo[i], hi[i], last[i]
      else printf "%-22s %7d\n", name[i], 0
  }' "$work/samples.csv"
if [ -n "$sim" ]; then
  echo "Command lines the controller received: $(grep -c ' COM' "$work/modsim.log" || true)"
  echo "Output card in slot 1 (bit 0 pump, bit 1 fan, bit 2 heater):"
  grep 'module 01 slot 1: outputs' "$work/modsim.log" | sed 's/^/  /' || echo "  never written"
fi
exit $status
