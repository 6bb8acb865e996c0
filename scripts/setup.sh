#!/usr/bin/env bash
# Installs the 32-bit toolchain, the test libraries, clang-format (for the
# format check) and ccache when they are missing, and makes sure 32-bit programs start.
set -euo pipefail
SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
install() {
  echo "setup: installing $* (apt-get${SUDO:+ with sudo}) ..."
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$@" >/dev/null
}
echo "setup: checking the tools the build needs and that 32-bit programs run ..."
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'int main(){}' >"$probe/m32.c"
build_probe() { g++ -m32 -x c++ "$probe/m32.c" -o "$probe/m32" 2>/dev/null; }

need=()
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
command -v cmake >/dev/null || need+=(cmake)
[ -d /usr/src/googletest ] || need+=(googletest)
command -v clang-format >/dev/null || command -v clang-format-14 >/dev/null || need+=(clang-format)
# Rebuilds, and other checkouts' builds, reuse what was compiled before.
command -v ccache >/dev/null || need+=(ccache)
# The probe is built only once g++ is there; without it, multilib comes too.
if ! command -v g++ >/dev/null || ! build_probe; then need+=(g++-multilib); fi
[ ${#need[@]} -eq 0 ] || install "${need[@]}"
build_probe || { echo "cannot build 32-bit programs (g++ -m32)" >&2; exit 1; }

# Some machines' kernels cannot start 32-bit programs. There the programs run
# through the user-mode emulator, which the kernel starts for them.
if ! "$probe/m32" 2>/dev/null; then
  command -v qemu-i386 >/dev/null || install qemu-user
  binfmt=/proc/sys/fs/binfmt_misc
  [ -e $binfmt/register ] || $SUDO mount -t binfmt_misc binfmt_misc $binfmt
  if [ ! -e $binfmt/qemu-i386 ]; then
    echo "setup: registering qemu-i386 with the kernel as the runner of 32-bit programs${SUDO:+ (sudo)}"
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    echo ":qemu-i386:M::$magic:$mask:$(command -v qemu-i386):" | $SUDO tee $binfmt/register >/dev/null
  fi
  "$probe/m32" || { echo "32-bit programs cannot run on this machine" >&2; exit 1; }
fi
