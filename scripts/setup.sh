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
