#!/usr/bin/env bash
# Builds the reader in Release and prints the tables of its speed and
# memory beside the floors of its interface, GMime and base64 -d.
#
#   scripts/bench.sh            the full run (30 MB messages, medians of 5),
#                               then bench/mailbox.sh
#   scripts/bench.sh --smoke    build, then one short iteration of everything
#   scripts/bench.sh [mime_bench options...]   e.g. --reps=9 --size=10000000
#
# The build goes to $MIME_BENCH_BUILD_DIR (default build-bench-release).
# The run is pinned to one processor where taskset is there: $MIME_BENCH_CPU,
# else the last one this shell may use.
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

# mimeview is measured too: it is part of the Release build, and a failed
# build fails here like the library's.
view=()
if ! cmake --build "$build" --parallel "$jobs" --target mimeview >>"$log" 2>&1; then
  tail -50 "$log" >&2
  echo "bench: mimeview does not build in Release (see $log)" >&2
  exit 1
fi

pin=()
if command -v taskset >/dev/null 2>&1; then
  allowed=$(awk '/^Cpus_allowed_list/ {print $2}' /proc/self/status 2>/dev/null || true)
  cpu=${MIME_BENCH_CPU:-${allowed##*[,-]}}
  [[ -n "$cpu" ]] && pin=(taskset -c "$cpu")
fi
"${pin[@]}" "$build/bench/mime_bench" "${view[@]}" "$@"

# Then the mailbox bench, on every processor (its threads are what it
# measures): mimeview on a generated mailbox, and on many small messages.
if [[ $# -eq 0 || ${1:-} == --smoke ]]; then
  MIMEVIEW=$build/tools/mimeview/mimeview bash "$root/bench/mailbox.sh" "$@"
fi
