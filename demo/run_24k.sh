#!/usr/bin/env bash
# The 24K plug-in end to end: builds the plug-ins, plays a sixteen-line input
# module, a sixteen-line output module and a module of four inputs and four
# outputs of the 24K series on a pseudo-terminal, runs demo/demo_24k.vws
# through `vnxhost run` for a few seconds and prints what every output read
# and what the outputs were switched to. With real modules (VNX_COM_DIR names
# their ports) it plays nothing and runs the worksheet the user names.
#
#   demo/run_24k.sh [SECONDS]
#   VNX_COM_DIR=DIR demo/run_24k.sh SECONDS WORKSHEET
source "$(dirname "$0")/common.sh"
demo_real_modules

demo_ports 1
# On COM1: the input module 24013 (address 01) whose switch lines change
# every second, the output module 24034 (03), and the module 24028 (04)
# of four inputs and four outputs.
demo_simulate 1 \
    --module 1:01:24013 --module 1:03:24034 --module 1:04:24028 \
    --digital-in 1:01:0x1,0x3,0x2,0x0:every=1000 --digital-in 1:04:0x2,0x1:every=1500
demo_run QarLink_24K demo/demo_24k.vws

if [ -n "$sim" ]; then
  echo "Command lines the modules received: $(grep -c ' COM' "$work/modsim.log" || true)"
  echo "Outputs of module 03 (bit 0 pump valve, bit 15 fan valve):"
  grep 'module 03: outputs' "$work/modsim.log" | sed 's/^/  /' | tail -8 || echo "  never written"
  echo "Outputs of module 04 (bit 0 pump lamp, bit 1 fan lamp):"
  grep 'module 04: outputs' "$work/modsim.log" | sed 's/^/  /' || echo "  never written"
fi
exit $status
