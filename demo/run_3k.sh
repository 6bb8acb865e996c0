#!/usr/bin/env bash
# A 3K controller end to end: builds the plug-ins, plays a controller
# (address 01 on COM1) with an 8-channel input card in slot 0 and a
# 32-channel output card in slot 1 on a pseudo-terminal, runs the worksheet
# demo/demo_3k.vws through `vnxhost run` for a few seconds and prints what the
# input card's channels read and what the output card was switched to. With
# real modules (VNX_COM_DIR names their ports) it plays nothing and runs the
# worksheet the user names.
#
#   demo/run_3k.sh [SECONDS]
#   VNX_COM_DIR=DIR demo/run_3k.sh SECONDS WORKSHEET
source "$(dirname "$0")/common.sh"
demo_real_modules

demo_ports 1
# The input card's lines 0 and 2 are set, line 1 is clear.
demo_simulate 1 --module 1:01:controller \
    --card 1:01:0:3067:in=0x05 --card 1:01:1:3049
demo_run QarLink_3K demo/demo_3k.vws

if [ -n "$sim" ]; then
  echo "Command lines the controller received: $(grep -c ' COM' "$work/modsim.log" || true)"
  echo "Output card in slot 1 (bit 0 pump, bit 1 fan, bit 2 heater):"
  grep 'module 01 slot 1: outputs' "$work/modsim.log" | sed 's/^/  /' || echo "  never written"
fi
exit $status
