#!/usr/bin/env bash
# Installs the 32-bit toolchain, the test libraries and clang-format (for the
# format check) when they are missing.
set -euo pipefail
need=()
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
command -v cmake >/dev/null || need+=(cmake)
[ -d /usr/src/googletest ] || need+=(googletest)
command -v clang-format >/dev/null || command -v clang-format-14 >/dev/null || need+=(clang-format)
echo 'int main(){}' >/tmp/vnx-m32.c
if ! g++ -m32 -x c++ /tmp/vnx-m32.c -o /tmp/vnx-m32 2>/dev/null; then need+=(g++-multilib); fi
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi

# Some machines' kernels cannot start 32-bit programs. There the programs run
# through the user-mode emulator, which the kernel starts for them.
if ! /tmp/vnx-m32 2>/dev/null; then
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  if ! command -v qemu-i386 >/dev/null; then
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq qemu-user >/dev/null
  fi
  binfmt=/proc/sys/fs/binfmt_misc
  [ -e $binfmt/register ] || $SUDO mount -t binfmt_misc binfmt_misc $binfmt
  if [ ! -e $binfmt/qemu-i386 ]; then
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    echo ":qemu-i386:M::$magic:$mask:$(command -v qemu-i386):" | $SUDO tee $binfmt/register >/dev/null
  fi
  /tmp/vnx-m32 || { echo "32-bit programs cannot run on this machine" >&2; exit 1; }
fi
