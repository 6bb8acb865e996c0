#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang's libFuzzer (32-bit, with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for SECONDS.
# Not part of the tests or of CI.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (whole seconds, default 60 each;
#                                              targets reply_decoders, framing,
#                                              bus_order, settings_file, worksheet_5k,
#                                              worksheet_3k, worksheet_24k)
#
# Each target keeps its corpus in build/fuzz/corpus/TARGET (worksheets start
# from the shipped ones) and leaves what failed in build/fuzz/crashes/TARGET;
# replay one with build/fuzz/fuzz/fuzz_TARGET FILE. Exit status 1 when a
# target failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
known=(reply_decoders framing bus_order settings_file worksheet_5k worksheet_3k worksheet_24k)
# A bad SECONDS or an unknown target is told at once, before set-up and
# build. Whole seconds: libFuzzer's time limit takes no other, and without
# one a run never ends.
if [[ ! $seconds =~ ^[0-9]+$ ]] || [ -z "${seconds//0/}" ]; then
  echo "fuzz: SECONDS is a whole number of seconds above 0, not \"$seconds\"" >&2
  for name in "${known[@]}"; do
    [ "$seconds" = "$name" ] && echo "fuzz: a target comes after SECONDS: $0 60 $name" >&2
  done
  echo "usage: $0 [SECONDS] [TARGET...]" >&2
  exit 2
fi
seconds=$((10#$seconds))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${known[@]}")
for target in "${targets[@]}"; do
  found=""
  for name in "${known[@]}"; do [ "$target" = "$name" ] && found=1; done
  if [ -z "$found" ]; then
    echo "fuzz: no target $target; the targets are ${known[*]}" >&2
    echo "usage: $0 [SECONDS] [TARGET...]" >&2
    exit 2
  fi
done
build=$root/build/fuzz

"$root/scripts/setup.sh"
# clang and its sanitizer and libFuzzer runtimes, the 32-bit ones included.
SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
runtime=$(clang -m32 -print-file-name=libclang_rt.fuzzer-i386.a 2>/dev/null || true)
if ! command -v clang++ >/dev/null || [ ! -f "$runtime" ]; then
  echo "fuzz: installing clang libclang-rt-14-dev (apt-get${SUDO:+ with sudo}) ..."
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq clang libclang-rt-14-dev >/dev/null
fi

# Under the emulator the leak check never ends (the resource compiler runs
# during the build, so this holds there too).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVNX_FUZZ=ON >/dev/null
# The build's own progress lines; a build that is up to date says nothing.
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
  --target "${targets[@]/#/fuzz_}" | { grep -v 'Built target' || true; }

# Under the emulator AddressSanitizer takes a 32-bit program's memory to end
# at 3 GB, while the emulator hands out addresses up to 4 GB: sooner or later
# the allocator gets one and fails its check "AddrIsInMem". The emulator keeps
# the program below 3 GB (a native run ignores the setting).
export QEMU_RESERVED_VA=0xc0000000
# Under the emulator a corpus folder on a file system with 64-bit directory
# offsets (ext4, for one) reads as empty: the runs work in a folder in memory.
scratch=$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo /tmp)/vnxfuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failed=0
for target in "${targets[@]}"; do
  program=$build/fuzz/fuzz_$target
  corpus=$build/corpus/$target
  crashes=$build/crashes/$target
  mkdir -p "$corpus" "$crashes" "$scratch/$target"
  case $target in
    worksheet_*) cp "$root"/soak/*.vws "$root"/demo/*.vws "$corpus/" 2>/dev/null || true ;;
  esac
  cp -r "$corpus/." "$scratch/$target/"
  echo "fuzz: $target runs for $seconds s ..."
  status=0
  "$program" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$scratch/$target" >"$scratch/$target.log" 2>&1 || status=$?
  cp -r "$scratch/$target/." "$corpus/"
  summary=$(grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units)' "$scratch/$target.log" |
    tail -1 || true)
  if [ $status -ne 0 ]; then
    failed=1
    cp "$scratch/$target.log" "$crashes/last-run.log"
    echo "fuzz: $target FAILED (status $status); inputs and last-run.log in $crashes"
    grep -E 'ERROR|check failed|SUMMARY' "$scratch/$target.log" | head -5 | sed 's/^/fuzz:   /'
  else
    echo "fuzz: $target ok: ${summary:-no summary}; corpus $(ls "$corpus" | wc -l) inputs"
  fi
done
exit $failed
