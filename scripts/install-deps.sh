#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, as root.
# Without root, lists what is missing and exits 3; the steps of
# scripts/test.sh that need a missing tool then skip themselves.
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config python3
          libgtest-dev libbenchmark-dev valgrind coreutils dpkg-dev file unzip
          chromium groff-base libgumbo-dev
          g++-mingw-w64-i686 wine wine32:i386 fonts-wqy-microhei
          xvfb xauth media-types)
optional=(libgmime-3.0-dev) # the benchmark's peer

have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

missing=() extras=()
for p in "${packages[@]}"; do have "$p" || missing+=("$p"); done
# An optional package is installed when it can be, and never counts as
# missing: the steps that use it do without it.
for p in "${optional[@]}"; do have "$p" || extras+=("$p"); done
if [ ${#missing[@]} -eq 0 ] && { [ ${#extras[@]} -eq 0 ] || [ "$(id -u)" -ne 0 ]; }; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "install-deps: installing ${missing[*]} ${extras[*]}"
  if printf '%s\n' "${missing[@]}" | grep -q ':i386'; then
    dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  if [ ${#extras[@]} -gt 0 ]; then
    apt-get install -y -qq --no-install-recommends "${extras[@]}" >/dev/null ||
      echo "install-deps: optional ${extras[*]} not installed; the steps do without" >&2
  fi
  exit 0
fi

echo "install-deps: not root; missing: ${missing[*]}" >&2
echo "install-deps: as root run: dpkg --add-architecture i386 && apt-get update && apt-get install ${missing[*]}" >&2
exit 3
