#!/usr/bin/env bash
# Installs, with apt-get and without questions, only the packages the build
# and the tests need that are missing on this machine. With "main", only
# those the gcc configuration needs (tools/run-main): not clang and its
# sanitizer runtime, which only the asan configuration uses.
set -euo pipefail
packages=(cmake ninja-build g++ binutils ccache libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev fonts-dejavu-core)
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
# Newer Debian releases moved DejaVu Sans Mono out of fonts-dejavu-core into
# fonts-dejavu-mono: where the file is still missing, that package brings it.
mono=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
if [ ! -e "$mono" ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  if ! apt-cache show fonts-dejavu-mono >/dev/null 2>&1; then $sudo apt-get update -q; fi
  if apt-cache show fonts-dejavu-mono >/dev/null 2>&1; then
    echo "installing: fonts-dejavu-mono"
    $sudo apt-get install -y -q --no-install-recommends fonts-dejavu-mono
  fi
fi
