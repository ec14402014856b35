#!/usr/bin/env bash
# Runs every test: installs what is missing (as root), then builds and tests
# the Linux libraries and tool, the sanitizer builds, short fuzz runs,
# valgrind, the Windows DLLs under wine and one benchmark iteration.  A step
# whose tools are missing is skipped and named at the end; with CI=true a
# skipped step fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

step() { printf '\n==== %s\n' "$*"; }
skipped=()
if ! scripts/install-deps.sh; then
  echo "test: some tools are missing; the steps that need them are skipped" >&2
fi

step "Linux build and tests"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

# Runs a step; exit code 77 means a tool it needs is missing: the step is
# listed as skipped at the end (and under CI=true the run fails there).
run_or_skip() { # name command...
  local name=$1; shift
  local rc=0
  "$@" || rc=$?
  if [ "$rc" -eq 0 ]; then return 0; fi
  if [ "$rc" -eq 77 ]; then
    skipped+=("$name"); return 0
  fi
  echo "test: $name failed" >&2
  exit 1
}

step "clang build (warnings as errors)"
clang_build() {
  command -v clang++ >/dev/null || { echo "test: clang++ is missing" >&2; return 77; }
  cmake --preset clang >/dev/null && cmake --build --preset clang -j "$jobs"
}
run_or_skip "clang build" clang_build
step "AddressSanitizer and UBSan"
run_or_skip "AddressSanitizer" env MIME_TEST_FUZZ_STEPS=asan scripts/test-fuzz.sh
step "ThreadSanitizer"
run_or_skip "ThreadSanitizer" env MIME_TEST_FUZZ_STEPS=tsan scripts/test-fuzz.sh
step "Fuzzing"
run_or_skip "fuzzing" env MIME_TEST_FUZZ_STEPS=fuzz scripts/test-fuzz.sh
step "valgrind"
run_or_skip "valgrind" env MIME_TEST_FUZZ_STEPS=valgrind scripts/test-fuzz.sh
step "Windows build under wine"
run_or_skip "Windows tests" scripts/test-windows.sh
step "Install tree, hosts built against it, Debian packages"
run_or_skip "Linux packages" scripts/test-package.sh linux
step "Windows zip and a host linked with its import libraries, under wine"
run_or_skip "Windows zip" scripts/test-package.sh windows
step "Benchmark smoke run"
run_or_skip "benchmark smoke" scripts/bench.sh --smoke

if [ ${#skipped[@]} -gt 0 ]; then
  printf '\ntest: SKIPPED, tools missing:\n'
  printf '  %s\n' "${skipped[@]}"
  if [ "${CI:-}" = "true" ]; then
    echo "test: FAILED: under CI=true every step must run" >&2
    exit 1
  fi
  echo "test: the rest passed"
else
  printf '\ntest: all passed\n'
fi
