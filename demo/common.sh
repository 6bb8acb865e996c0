# What the demo scripts share, sourced by each with the script's arguments
# (SECONDS, and WORKSHEET with real modules): their check, the build, a work
# folder that stands for the host's folder (removed at exit, with the
# simulator), the simulator on pseudo-terminals, and the run with its table of
# samples. When VNX_COM_DIR already names real ports, the script runs the
# worksheet the user names instead (demo_real_modules).
set -euo pipefail
# Paths the user gives are taken from where the script was started.
started_in=$PWD

# A mistake on the command line is told at once, before set-up and build.
refuse() {
  echo "demo: $*" >&2
  echo "usage: $0 [SECONDS]" >&2
  echo "       VNX_COM_DIR=DIR $0 SECONDS WORKSHEET   (README: \"With real modules\")" >&2
  exit 2
}
seconds=${1:-5}
# A number of seconds above 0: digits with at most one point, not all zeros.
if [[ ! $seconds =~ ^([0-9]+\.?[0-9]*|\.[0-9]+)$ ]] || [ -z "${seconds//[0.]/}" ]; then
  refuse "SECONDS is a number of seconds above 0, not \"$seconds\""
fi
sheet=""
if [ -n "${VNX_COM_DIR:-}" ]; then
  ports=$(cd "$VNX_COM_DIR" 2>/dev/null && pwd) ||
    { echo "demo: VNX_COM_DIR names no folder: $VNX_COM_DIR" >&2; exit 2; }
  export VNX_COM_DIR=$ports
  sheet=${2:-}
  [ -n "$sheet" ] || refuse "VNX_COM_DIR names the ports of real modules ($VNX_COM_DIR), so the" \
    "demo's modules are not played: name the worksheet to run on them"
  case $sheet in /*) ;; *) sheet=$started_in/$sheet ;; esac
  [ -f "$sheet" ] || refuse "no worksheet $sheet"
  [ -r "$sheet" ] || refuse "the worksheet $sheet cannot be read"
fi

cd "$(dirname "$0")/.."
dir=build/plain
# demo/run.sh runs the 3K and 24K demos on what it set up and built
# (VNX_DEMO_BUILT=1); on their own they do it themselves.
if [ -z "${VNX_DEMO_BUILT:-}" ]; then
  ./scripts/setup.sh
  ./scripts/configure.sh plain
  # Every program the README shows, the tests aside: the installer and the
  # benchmark too, so that the commands after the demo find them.
  ./scripts/build-tools.sh "$dir"
fi

work=$(mktemp -d)
sim=""
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# With real modules (VNX_COM_DIR set by the user), the worksheet the user
# names, with the three plug-ins, for SECONDS; its folder is the host's folder
# (the drivers' settings file XX02.ini there). Ends the script with the run's
# status. Without VNX_COM_DIR it returns at once.
demo_real_modules() {
  [ -n "${VNX_COM_DIR:-}" ] || return 0
  local host
  host=$(dirname "$sheet")
  echo "Running $sheet for $seconds s on the modules in $VNX_COM_DIR (host folder $host) ..."
  status=0
  "$dir/vnxhost/vnxhost" --host-dir "$host" run "$dir/plugins/QarLink_5K.so" \
    "$dir/plugins/QarLink_3K.so" "$dir/plugins/QarLink_24K.so" "$sheet" \
    --seconds "$seconds" --csv "$work/samples.csv" || status=$?
  [ -s "$work/samples.csv" ] && awk -F, -f demo/summarize.awk "$work/samples.csv"
  exit $status
}

# The drivers' settings file in the host's folder: COM1 to COM<n> at 9600 baud.
demo_ports() {
  local text="[Com Ports]\nNumComPorts=$1\n"
  for ((i = 0; i < $1; ++i)); do text+="ComPort#$i=$((i + 1)),3,8,1,0,1\n"; done
  printf "$text" >"$work/XX02.ini"
}

# The simulator with the given modules on COM1 to COM<n>: demo_simulate n ARGS...
demo_simulate() {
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
