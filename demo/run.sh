#!/usr/bin/env bash
# The main road end to end: builds the plug-ins, plays three analog input
# modules, an analog output module, a digital input module and a relay output
# module on pseudo-terminals, runs the shipped worksheet demo/demo.vws through
# `vnxhost run` for a few seconds and prints what every output measured, what
# the relays were switched to and what the analog output received; then the
# 3K and 24K demos. With real modules (VNX_COM_DIR names their ports) it
# plays nothing and runs the worksheet the user names, alone.
#
#   demo/run.sh [SECONDS]
#   VNX_COM_DIR=DIR demo/run.sh SECONDS WORKSHEET
source "$(dirname "$0")/common.sh"
demo_real_modules

demo_ports 2
# A voltage module (address 01, a ramp), a thermocouple module (02, a
# steady 23.5) and an analog output module (06) on COM1; a universal input
# module (03, a ramp), a digital input module (04) whose door lines open and
# close every second, and a relay output module (05) on COM2.
demo_simulate 2 \
    --module 1:01:5019:ramp --module 1:02:5054:value=23.5 --module 1:06:5083 --module 2:03:5007:ramp \
    --module 2:04:5094 --module 2:05:5052 --digital-in 2:04:0x1,0x3,0x2,0x0:every=1000
demo_run QarLink_5K demo/demo.vws

if [ -n "$sim" ]; then
  echo "Command lines the modules received: $(grep -c ' COM' "$work/modsim.log" || true)"
  # The relay module's outputs as the writes left them.
  echo "Relays of module 05 (bit 0 front lamp, bit 1 back lamp):"
  grep 'module 05: outputs' "$work/modsim.log" | sed 's/^/  /' || echo "  never written"
  # What the analog output module 06 received from "Voltages.Supply". The
  # write just before "~065" (the output as it stands becomes the safe value)
  # is the safe value of the watchdog's set-up, not a sample.
  echo "Analog output of module 06 (\"Follower\", from Voltages.Supply):"
  awk '/ COM[0-9]+ +#06/ { ++writes }
       / COM[0-9]+ +~065/ { safe = writes }
       /module 06: output/ { sub(/^ *[0-9.]+ ms +COM[0-9]+ +module 06: /, "  " $1 " ms  "); took[++n] = $0 }
       END {
         for (i = 1; i <= n; ++i) print took[i] (i == safe ? "  (its safe value, set up with the watchdog)" : "")
         if (!n) print "  never written"
       }' "$work/modsim.log"
fi
# Each with its own simulator, on the build made above.
( unset VNX_COM_DIR; VNX_DEMO_BUILT=1 demo/run_3k.sh "$seconds" ) || status=$?
( unset VNX_COM_DIR; VNX_DEMO_BUILT=1 demo/run_24k.sh "$seconds" ) || status=$?
exit $status
