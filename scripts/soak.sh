#!/usr/bin/env bash
# Soak run: the module simulator plays four voltage modules (two per port, one
# of each pair with checksums), every channel reading a value of its own
# (module AA, channel C: AA + C/100), and injects random faults of every kind
# into the replies; the worksheet soak/soak.vws runs against them through
# `vnxhost run`. It passes when
#   - every sample in the CSV is its own channel's value (absent is fine),
#   - every channel still delivers in the last quarter of the run,
#   - the experiment ran to its end,
#   - the host holds, besides its ports, no more open files at any count than
#     when the experiment began, frees all it took from the host allocator,
#     and its resident memory grows, from a quarter of the run on, by no more
#     than the samples it keeps can explain.
#
#   scripts/soak.sh [SECONDS]        (whole seconds, default 30; e.g. 3600)
#
# Environment: VNX_BUILD_DIR, a build to run as it is (the tests' own);
# without it the script builds what it runs into build/plain, with
# CMAKE_BUILD_PARALLEL_LEVEL jobs (default: one per core);
# SOAK_SEED (default 1), SOAK_RATE (faults per command, default 0.02),
# SOAK_FAULTS (the fault kinds, comma-separated as modsim --faults takes them,
# e.g. late or silent,late; default all, which has the queued late lines and
# the port away for more than a second), SOAK_AWAY_MS (the longest time the
# away kind keeps a port gone, 1001 to 3600000, default 3000), SOAK_KEEP=1
# keeps the work folder and names it.
set -euo pipefail
seconds=${1:-30}
# Told at once, before set-up and build. Whole seconds: the checks below
# count them in shell arithmetic, which takes a leading 0 for octal.
if [[ ! $seconds =~ ^[0-9]+$ ]] || [ -z "${seconds//0/}" ]; then
  echo "soak: SECONDS is a whole number of seconds above 0, not \"$seconds\"" >&2
  echo "usage: $0 [SECONDS]" >&2
  exit 2
fi
seconds=$((10#$seconds))
root=$(cd "$(dirname "$0")/.." && pwd)
seed=${SOAK_SEED:-1}
rate=${SOAK_RATE:-0.02}
faults=${SOAK_FAULTS:-all}
away=${SOAK_AWAY_MS:-3000}
if [[ ! $away =~ ^[0-9]+$ ]] || [ ${#away} -gt 7 ] || [ $((10#$away)) -lt 1001 ] ||
  [ $((10#$away)) -gt 3600000 ]; then
  echo "soak: SOAK_AWAY_MS is a whole number of ms from 1001 to 3600000, not \"$away\"" >&2
  exit 2
fi
if [ -n "${VNX_BUILD_DIR:-}" ]; then
  build=$VNX_BUILD_DIR
else
  # What it runs, built as every command builds it, with the build's own
  # progress lines; a build that is up to date says nothing.
  build=$root/build/plain
  "$root/scripts/setup.sh"
  "$root/scripts/configure.sh" plain
  cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
    --target vnxhost modsim_prog QarLink_5K | { grep -v 'Built target' || true; }
fi
# A sanitized build: no leak check at exit (it hangs under the emulator), and
# a small quarantine, so that freed memory held back does not read as growth.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:quarantine_size_mb=1"

work=$(mktemp -d)
sim=""
host=""
cleanup() {
  # Each step, though one fails: a host killed answers wait with its signal.
  set +e
  [ -n "$host" ] && kill "$host" 2>/dev/null && wait "$host" 2>/dev/null
  [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
  if [ "${SOAK_KEEP:-0}" = 1 ]; then echo "soak: work folder $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# COM1 and COM2 at 9600 baud; a short reply time-out, so that a fault costs
# little time, and a port reopened at the second time-out.
cat >"$work/XX02.ini" <<EOF
[Com Ports]
NumComPorts=2
ComPort#0=1,3,8,1,0,1
ComPort#1=2,3,8,1,0,1
MonitorOn=0
ReOpenComOnError=1
FlowControl=0

[Settings]
BusyTimeOut=300
EOF

export VNX_COM_DIR="$work/com"
"$build/modsim/modsim" --dir "$VNX_COM_DIR" --baud 9600 --frame 8N1 \
  --module 1:01:5019:distinct:checksum --module 1:02:5019:distinct \
  --module 2:03:5019:distinct --module 2:04:5019:distinct:checksum \
  --faults "$faults" --fault-rate "$rate" --seed "$seed" --late-ms 2000 --reopen-ms 100 \
  --away-ms "$away" \
  >"$work/modsim.log" &
sim=$!
for _ in $(seq 100); do [ -e "$VNX_COM_DIR/COM2" ] && break; sleep 0.1; done

cp "$build/plugins/QarLink_5K.so" "$work/"
echo "soak: $seconds s, faults $faults at $rate per command, seed $seed"
"$build/vnxhost/vnxhost" --host-dir "$work" run "$work/QarLink_5K.so" "$root/soak/soak.vws" \
  --seconds "$seconds" --csv "$work/samples.csv" 2>"$work/host.err" &
host=$!

# The ports' links, each as "port NAME TARGET" (no target while it is away).
port_links() {
  for port in COM1 COM2; do
    echo "port $port $(readlink "$VNX_COM_DIR/$port" 2>/dev/null || true)"
  done
}

# The host's open files, once a second from the first channel read on (the
# start checks before it open the ports) until a second before the
# experiment's end (the stop closes the ports), as "SECOND RSS_KB FILES
# BESIDES AWAY". BESIDES leaves out the ports, which come and go with the
# away fault: a terminal past the standard streams is a port, live or gone
# and not yet closed, but no more of them than there are ports, so that a
# descriptor leaked on every reopen still counts. AWAY names the ports the
# host did not hold ("-": none), by the links read before and after the
# descriptors, as a port can go and come back while they are read.
count_files() {
  { port_links; find "/proc/$host/fd" -mindepth 1 -printf 'fd %f %l\n' 2>/dev/null || true
    port_links; } |
    awk '
      $1 == "port" {
        if (!($2 in known)) { known[$2] = 1; name[++ports] = $2 }
        if (NF > 2) port[substr($0, length($2) + 7)] = $2
        next
      }
      {
        target = substr($0, length($2) + 5)
        ++files
        if ($2 > 2 && target ~ /^\/dev\/pts\/[0-9]+( \(deleted\))?$/) terminal[++terminals] = target
      }
      END {
        for (i = 1; i <= terminals; ++i)
          if (terminal[i] in port) held[port[terminal[i]]] = 1
        besides = files - (terminals < ports ? terminals : ports)
        away = ""
        for (k = 1; k <= ports; ++k)
          if (!(name[k] in held)) away = away (away == "" ? "" : ",") name[k]
        print files + 0, besides, (away == "" ? "-" : away)
      }'
}

began=""
while kill -0 "$host" 2>/dev/null; do
  if [ -z "$began" ] && grep -q 'COM[12]  #0' "$work/modsim.log" 2>/dev/null; then
    began=$SECONDS
  fi
  if [ -n "$began" ] && [ $((SECONDS - began)) -lt $((seconds - 1)) ]; then
    files=$(count_files)
    # Read after the files: a host gone meanwhile leaves no count.
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$host/status" 2>/dev/null || true)
    [ -n "$rss" ] && echo "$((SECONDS - began)) $rss $files" >>"$work/memory"
  fi
  sleep 1
done
status=0
wait "$host" || status=$?
host=""
kill "$sim" && wait "$sim" || true
sim=""

failed=0
fail() {
  echo "soak: FAIL: $*"
  failed=1
}

grep '^faults injected' "$work/modsim.log" | sed 's/^/soak: /' || true
echo "soak: vnxhost exit status $status; $(wc -l <"$work/host.err") line(s) on its standard error"
sort "$work/host.err" | uniq -c | sort -rn | head -5 | sed 's/^/soak:   /'
grep -q 'did not start\|stopped the experiment' "$work/host.err" && fail "the experiment ended early"
grep -q 'not freed' "$work/host.err" && fail "the host allocator kept blocks"
[ -s "$work/samples.csv" ] || fail "no samples"

# Columns are MODULE.CHANNEL: module "M" and its address in hex, the channel
# "Vin C".
awk -F, -v failures="$work/wrong" '
  NR == 1 {
    for (i = 2; i <= NF; ++i) {
      split($i, part, ".")
      address = 0
      hex = substr(part[1], 2)
      for (k = 1; k <= length(hex); ++k)
        address = address * 16 + index("0123456789ABCDEF", toupper(substr(hex, k, 1))) - 1
      channel = substr(part[2], 5) + 0
      expected[i] = address + channel / 100
      name[i] = $i
    }
    n = NF
    next
  }
  { time[NR] = $1; row[NR] = $0; last = $1 }
  END {
    wrong = 0; samples = 0
    for (r = 2; r <= NR; ++r) {
      split(row[r], v, ",")
      for (i = 2; i <= n; ++i) {
        if (v[i] == "") continue
        samples++
        d = v[i] - expected[i]
        if (d < -0.0005 || d > 0.0005) {
          if (wrong++ < 5) printf "%s at %s: %s, not %g\n", name[i], v[1], v[i], expected[i] > failures
        } else if (v[1] >= 0.75 * last) {
          late[i]++
        }
      }
    }
    printf "soak: %d samples up to %.1f s, %d on a wrong channel\n", samples, last, wrong
    for (i = 2; i <= n; ++i)
      if (!late[i]) printf "%s delivers nothing in the last quarter\n", name[i] > failures
    print samples > (failures ".count")
  }' "$work/samples.csv"
if [ -s "$work/wrong" ]; then
  sed 's/^/soak:   /' "$work/wrong"
  fail "samples on a wrong channel, or channels that stopped delivering"
fi

# Which ports a count was taken with: "every port open" or "COM1 away".
ports_at() {
  if [ "$1" = - ]; then echo "every port open"; else echo "${1//,/ and } away"; fi
}

if [ -s "$work/memory" ]; then
  read -r _ _ fds0 besides0 away0 < <(head -1 "$work/memory")
  # Memory is compared from a quarter of the run on: in the first seconds the
  # emulator's code cache and a sanitizer's allocator pools fill up, which is
  # no growth of the host's own.
  read -r _ rss0 _ < <(sed -n "$(($(wc -l <"$work/memory") / 4 + 1))p" "$work/memory")
  read -r _ rss1 fds1 besides1 away1 < <(tail -1 "$work/memory")
  besidesmax=$(awk 'BEGIN { m = 0 } $4 > m { m = $4 } END { print m }' "$work/memory")
  samples=$(cat "$work/wrong.count" 2>/dev/null || echo 0)
  # The stand-in host keeps every block it was given until the end, some 64
  # bytes a sample; anything beyond that and 4 MB of slack counts as growth.
  allowed=$((4096 + samples * 64 / 1024))
  echo "soak: host memory ${rss0} kB -> ${rss1} kB (allowed growth ${allowed} kB)"
  echo "soak: open files ${fds0} -> ${fds1} ($(ports_at "$away0") -> $(ports_at "$away1")), besides the ports ${besides0} -> ${besides1} (most ${besidesmax})"
  if [ "$besidesmax" -gt "$besides0" ]; then
    read -r second _ _ besides away < <(awk -v b="$besides0" '$4 > b { print; exit }' "$work/memory")
    fail "the host opened files it did not close: ${besides} besides the ports at ${second} s ($(ports_at "$away")), ${besides0} at the first count"
  fi
  [ $((rss1 - rss0)) -le "$allowed" ] || fail "the host's memory grew by $((rss1 - rss0)) kB"
else
  fail "the host never reached its first channel read"
fi

[ $failed = 0 ] && echo "soak: passed"
exit $failed
