#!/usr/bin/env bash
# Installs, with apt-get and without questions, only the packages the build
# and the tests need that are missing on this machine. With "main", only
# those the gcc configuration needs (tools/run-main): not clang and its
# sanitizer runtime, which only the asan configuration uses.
set -euo pipefail
packages=(cmake ninja-build g++ binutils ccache libgtest-dev libgmock-dev libbenchmark-dev)
[ "${1:-}" = main ] || packages+=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
