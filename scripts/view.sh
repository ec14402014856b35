#!/usr/bin/env bash
# Builds what is needed (installing the compiler and CMake as root when
# missing) and shows a message with mimeview.  Without arguments it shows a
# bundled sample; any arguments are passed to mimeview.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
need=()
for tool in cmake g++ ninja; do command -v "$tool" >/dev/null || need+=("$tool"); done
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "view: missing ${need[*]}; as root: apt-get install cmake g++ ninja-build" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq cmake g++ ninja-build >/dev/null
fi
build="$root/build"
if [ ! -f "$build/build.ninja" ]; then
  # The default tree, without what only the tests need.
  (cd "$root" && cmake --preset default -DMIME_BUILD_TESTS=OFF -DMIME_BUILD_BENCHMARKS=OFF) >/dev/null
fi
cmake --build "$build" --target mimeview >/dev/null
if [ $# -eq 0 ]; then set -- "$root/samples/multipart-attachment.eml"; fi
exec "$build/tools/mimeview/mimeview" "$@"
