#!/usr/bin/env bash
# Regenerates docs/viewer.png, the picture of mimeviewer.exe the README
# shows: the win32 build's viewer on the test driver's sample message,
# under a virtual X display and wine.
#
#   scripts/viewer-screenshot.sh [OUT.png]      default docs/viewer.png
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${MIME_WIN_BUILD:-$root/build-win}
out=${1:-$root/docs/viewer.png}

for tool in xvfb-run wine wineserver cmake ninja i686-w64-mingw32-g++; do
  command -v "$tool" >/dev/null 2>&1 || { echo "viewer-screenshot: needs $tool" >&2; exit 77; }
done
(cd "$root" && cmake --preset win32 -B "$build" >/dev/null)
cmake --build "$build" --target mimeviewer_test viewer_driver >/dev/null
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")

export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
xvfb-run -a -s "-screen 0 1024x768x24" wine "$build/tests/wine/viewer_driver.exe" \
  "$build/tools/mimeviewer" "$build/tests/wine/viewer-shot" --shot "$out"
wineserver -k 2>/dev/null || true # only this prefix's server
echo "viewer-screenshot: wrote $out"
