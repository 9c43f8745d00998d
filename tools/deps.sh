#!/usr/bin/env bash
# Installs, with apt-get and without questions, only the packages the build
# and the tests need that are missing on this machine. With "main", only
# those the gcc configuration needs (tools/run-main): not clang and its
# sanitizer runtime, which only the asan configuration uses.
set -euo pipefail
packages=(cmake ninja-build g++ binutils ccache libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev fonts-dejavu-core zlib1g-dev)
[ "${1:-}" = main ] || packages+=(clang libclang-rt-14-dev lld)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another process (an unattended upgrade, a second build) may hold the
# package manager's locks: apt-get waits for them rather than failing, up to
# ZELT_APT_LOCK_WAIT seconds (default 600). apt-get's own wait covers the
# dpkg lock; a refusal for the package lists' lock is retried here.
lock_wait=${ZELT_APT_LOCK_WAIT:-600}
said_wait=
apt_get() {
  local log deadline
  deadline=$(($(date +%s) + lock_wait))
  if [ -z "$said_wait" ]; then
    echo "apt-get waits up to ${lock_wait}s for the package locks when another process holds them"
    said_wait=1
  fi
  log=$(mktemp)
  local waiting=
  while ! $sudo apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" >"$log" 2>&1; do
    if ! grep -q 'Could not get lock\|Unable to lock' "$log" || [ "$(date +%s)" -ge "$deadline" ]; then
      cat "$log"
      rm -f "$log"
      return 1
    fi
    if [ -z "$waiting" ]; then
      grep 'Could not get lock' "$log" | head -1
      echo "waiting for that lock, until $(date -d @"$deadline" +%T) at the latest"
      waiting=1
    fi
    sleep 5
  done
  cat "$log"
  rm -f "$log"
}
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt_get update -q
  apt_get install -y -q --no-install-recommends "${missing[@]}"
fi
# Newer Debian releases moved DejaVu Sans Mono out of fonts-dejavu-core into
# fonts-dejavu-mono: where the file is still missing, that package brings it.
mono=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
if [ ! -e "$mono" ]; then
  if ! apt-cache show fonts-dejavu-mono >/dev/null 2>&1; then apt_get update -q; fi
  if apt-cache show fonts-dejavu-mono >/dev/null 2>&1; then
    echo "installing: fonts-dejavu-mono"
    apt_get install -y -q --no-install-recommends fonts-dejavu-mono
  fi
fi
