#!/usr/bin/env bash
# Runs every test: installs what is missing (as root), then builds and tests
# the Linux libraries and tool, the sanitizer build, short fuzz runs,
# valgrind, the Windows DLLs under wine and one benchmark iteration.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

step() { printf '\n==== %s\n' "$*"; }
skipped=()
can_install=1
scripts/install-deps.sh || can_install=0
if [ "$can_install" -eq 0 ]; then
  if [ "${CI:-}" = "true" ]; then
    echo "test: dependencies missing under CI" >&2
    exit 1
  fi
  echo "test: some tools are missing; the steps that need them are skipped" >&2
fi

step "Linux build and tests"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

# Runs a step; exit code 77 means a tool is missing (skipped, except in CI).
run_or_skip() { # name command...
  local name=$1; shift
  local rc=0
  "$@" || rc=$?
  if [ "$rc" -eq 0 ]; then return 0; fi
  if [ "$rc" -eq 77 ] && [ "${CI:-}" != "true" ]; then
    skipped+=("$name"); return 0
  fi
  echo "test: $name failed" >&2
  exit 1
}

step "Sanitizers, fuzzing, valgrind"
run_or_skip "sanitizers and fuzzing" scripts/test-fuzz.sh
step "Windows build under wine"
run_or_skip "Windows tests" scripts/test-windows.sh
step "Install tree, hosts built against it, Debian packages"
run_or_skip "Linux packages" scripts/test-package.sh linux
step "Windows zip and a host linked with its import libraries, under wine"
run_or_skip "Windows zip" scripts/test-package.sh windows
step "Benchmark smoke run"
run_or_skip "benchmark smoke" scripts/bench.sh --smoke

if [ ${#skipped[@]} -gt 0 ]; then
  printf '\ntest: passed, but SKIPPED: %s\n' "${skipped[*]}"
else
  printf '\ntest: all passed\n'
fi
