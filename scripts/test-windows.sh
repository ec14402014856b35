#!/usr/bin/env bash
# Cross-builds the 32-bit Windows DLLs with MinGW-w64 and runs their tests
# under wine: the export and import checks and the Windows test host.
#
#   scripts/test-windows.sh            build dir: build-win (or $MIME_WIN_BUILD)
#
# Exits 77 (skipped) when the toolchain or wine is missing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${MIME_WIN_BUILD:-$root/build-win}

missing=()
for tool in i686-w64-mingw32-gcc i686-w64-mingw32-g++ i686-w64-mingw32-windres \
            i686-w64-mingw32-objdump wine wineserver cmake ninja; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if ((${#missing[@]})); then
  echo "test-windows: SKIPPED: missing ${missing[*]}" >&2
  echo "test-windows: install g++-mingw-w64-i686, wine and wine32" \
       "(after dpkg --add-architecture i386)" >&2
  exit 77
fi

if [[ -f "$build/CMakeCache.txt" ]]; then
  if ! grep -q '^CMAKE_TOOLCHAIN_FILE:.*mingw-i686.cmake' "$build/CMakeCache.txt"; then
    echo "test-windows: FAILED: $build is not a MinGW build tree; remove it" >&2
    exit 1
  fi
fi

echo "test-windows: configuring $build"
(cd "$root" && cmake --preset win32 -B "$build")
cmake --build "$build" -j "$(nproc)"

# A fresh prefix for every run: nothing left from an earlier one (or from
# the user's own wine) can make the tests pass.  No display is needed.
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
rm -rf "$WINEPREFIX"
unset DISPLAY WAYLAND_DISPLAY
status=0
(cd "$build" && ctest --output-on-failure) || status=$?
wineserver -k 2>/dev/null || true # only this prefix's server
if ((status)); then
  echo "test-windows: FAILED" >&2
  exit "$status"
fi
echo "test-windows: wine tests passed"
