# What the demo scripts share, sourced by each: the build, a work folder that
# stands for the host's folder (removed at exit, with the simulator), the
# simulator on pseudo-terminals unless VNX_COM_DIR already names real ports,
# and the run with its table of samples.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
./scripts/setup.sh
dir=build/plain
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVNX_SANITIZE=OFF >/dev/null
# Every program the README shows, the tests aside: the installer and the
# benchmark too, so that the commands after the demo find them.
./scripts/build-tools.sh "$dir"

work=$(mktemp -d)
sim=""
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The drivers' settings file in the host's folder: COM1 to COM<n> at 9600 baud.
demo_ports() {
  local text="[Com Ports]\nNumComPorts=$1\n"
  for ((i = 0; i < $1; ++i)); do text+="ComPort#$i=$((i + 1)),3,8,1,0,1\n"; done
  printf "$text" >"$work/XX02.ini"
}

# The simulator with the given modules on COM1 to COM<n>: demo_simulate n ARGS...
demo_simulate() {
  [ -n "${VNX_COM_DIR:-}" ] && return 0
  local last=$1
  shift
  export VNX_COM_DIR="$work/com"
  "$dir/modsim/modsim" --dir "$VNX_COM_DIR" --baud 9600 "$@" >"$work/modsim.log" &
  sim=$!
  for _ in $(seq 50); do [ -e "$VNX_COM_DIR/COM$last" ] && break; sleep 0.1; done
}

# The worksheet through `vnxhost run` with a plug-in, then the table of its
# samples: demo_run PLUGIN WORKSHEET. Sets `status` to the run's exit status.
demo_run() {
  cp "$dir/plugins/$1.so" "$work/"
  echo "Running $2 for $seconds s on the modules in $VNX_COM_DIR ..."
  status=0
  "$dir/vnxhost/vnxhost" --host-dir "$work" run "$work/$1.so" "$2" \
    --seconds "$seconds" --csv "$work/samples.csv" || status=$?
  awk -F, -f demo/summarize.awk "$work/samples.csv"
}
