#!/usr/bin/env bash
# The 24K plug-in end to end: builds the plug-ins, plays a sixteen-line input
# module, a sixteen-line output module and a module of four inputs and four
# outputs of the 24K series on a pseudo-terminal (unless VNX_COM_DIR already
# names real ports), runs demo/demo_24k.vws through `vnxhost run` for a few
# seconds and prints what every output read and what the outputs were
# switched to.
#
#   demo/run_24k.sh [SECONDS]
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
  # On COM1: the input module 24013 (address 01) whose switch lines change
  # every second, the output module 24034 (03), and the module 24028 (04)
  # of four inputs and four outputs.
  "$dir/modsim/modsim" --dir "$VNX_COM_DIR" --baud 9600 \
    --module 1:01:24013 --module 1:03:24034 --module 1:04:24028 \
    --digital-in 1:01:0x1,0x3,0x2,0x0:every=1000 --digital-in 1:04:0x2,0x1:every=1500 \
    >"$work/modsim.log" &
  sim=$!
  for _ in $(seq 50); do [ -e "$VNX_COM_DIR/COM1" ] && break; sleep 0.1; done
fi

cp "$dir/plugins/QarLink_24K.so" "$work/"
echo "Running demo/demo_24k.vws for $seconds s on the modules in $VNX_COM_DIR ..."
status=0
"$dir/vnxhost/vnxhost" --host-dir "$work" run "$work/QarLink_24K.so" demo/demo_24k.vws \
  --seconds "$seconds" --csv "$work/samples.csv" || status=$?

awk -F, -f demo/summarize.awk "$work/samples.csv"
if [ -n "$sim" ]; then
  echo "Command lines the modules received: $(grep -c ' COM' "$work/modsim.log" || true)"
  echo "Outputs of module 03 (bit 0 pump valve, bit 15 fan valve):"
  grep 'module 03: outputs' "$work/modsim.log" | sed 's/^/  /' | tail -8 || echo "  never written"
  echo "Outputs of module 04 (bit 0 pump lamp, bit 1 fan lamp):"
  grep 'module 04: outputs' "$work/modsim.log" | sed 's/^/  /' || echo "  never written"
fi
exit $status
