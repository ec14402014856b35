#!/usr/bin/env bash
# Builds the reader in Release and prints one table of its speed and
# memory beside the copy-and-scan lower bound, GMime and base64 -d.
#
#   scripts/bench.sh            the full run (30 MB messages, medians of 5)
#   scripts/bench.sh --smoke    build, then one short iteration of everything
#   scripts/bench.sh [mime_bench options...]   e.g. --reps=9 --size=10000000
#
# The build goes to $MIME_BENCH_BUILD_DIR (default build-bench-release).
# Speed never makes this script fail; only a failed build or a crash does.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MIME_BENCH_BUILD_DIR:-$root/build-bench-release}"
jobs="$(nproc 2>/dev/null || echo 2)"

mkdir -p "$build"
log="$build/bench-build.log"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  if ! (cd "$root" && cmake --preset bench -B "$build") >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
fi
# The converter and generator too: bench/identity.sh compares their output.
if ! cmake --build "$build" --parallel "$jobs" \
    --target mime_bench mime_bench_convert mime_bench_generate >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

# mimeview is measured too when it builds; its figures are skipped if not.
view=()
if cmake --build "$build" --parallel "$jobs" --target mimeview >>"$log" 2>&1; then
  :
elif [[ -x "$root/build/tools/mimeview/mimeview" ]]; then
  echo "bench: mimeview does not build in Release; measuring build/tools/mimeview/mimeview" >&2
  view=(--mimeview="$root/build/tools/mimeview/mimeview")
else
  echo "bench: mimeview does not build; its figures are skipped (see $log)" >&2
fi

exec "$build/bench/mime_bench" "${view[@]}" "$@"
