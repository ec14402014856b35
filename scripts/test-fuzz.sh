#!/usr/bin/env bash
# Reliability checks: any finding fails the script.
#
#   1. the whole test suite built with AddressSanitizer + UBSan (build-asan)
#      and run with ctest;
#   2. the same with ThreadSanitizer (build-tsan): the threads test converts
#      on eight threads at once through the shipped library;
#   3. the fuzz targets built with clang and libFuzzer (build-fz): every
#      saved regression input replayed, then a short bounded run of each
#      target seeded from samples/, the fuzz seeds and ../shared/corpus;
#   4. valgrind memcheck (build-vg, no sanitizers): mimeview on every sample
#      and corpus message, and the pipeline target's replay build, which
#      clicks every attachment, over the same messages.
#
# Environment:
#   MIME_FUZZ_SECONDS  seconds per fuzz target (default 20)
#   MIME_CORPUS        message corpus (default ../shared/corpus beside the
#                      repository; skipped when absent)
#   MIME_JOBS          parallel jobs (default: nproc)
#   MIME_TEST_FUZZ_STEPS  which steps to run (default "asan tsan fuzz valgrind")
# Needs cmake, ninja, GoogleTest, the compiler's sanitizer runtimes, clang
# with its libFuzzer runtime (Debian: clang libclang-rt-14-dev) and
# valgrind.  A step whose tool is missing is skipped: the script names it
# at the end and exits 77.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
source scripts/fuzz-seeds.sh
SECONDS_PER_TARGET=${MIME_FUZZ_SECONDS:-20}
CORPUS=${MIME_CORPUS:-$ROOT/../shared/corpus}
JOBS=${MIME_JOBS:-$(nproc 2>/dev/null || echo 2)}
STEPS=${MIME_TEST_FUZZ_STEPS:-asan tsan fuzz valgrind}
START=$(date +%s)

note() { printf '\n== %s (%ss)\n' "$*" "$(($(date +%s) - START))"; }
die() { printf 'test-fuzz: %s\n' "$*" >&2; exit 1; }
want() { [[ " $STEPS " == *" $1 "* ]]; }
SKIPPED=()
skip() { printf 'test-fuzz: %s SKIPPED: %s\n' "$1" "$2" >&2; SKIPPED+=("$1"); }
# Whether a compiler builds and links a trivial program with these flags.
links() { # compiler program flags...
  local cc=$1 program=$2; shift 2
  command -v "$cc" >/dev/null &&
    printf '%s\n' "$program" | "$cc" -x c++ - -o /dev/null "$@" >/dev/null 2>&1
}
MAIN='int main() { return 0; }'
FUZZ_TARGET='extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }'

if [[ -d "$CORPUS" ]]; then
  CORPUS=$(cd "$CORPUS" && pwd)
  echo "corpus: $CORPUS ($(find "$CORPUS" -type f | wc -l) files)"
else
  echo "corpus: $CORPUS absent, running on the samples only"
  CORPUS=
fi

# Messages: the samples, and the corpus when present.
messages() {
  local dirs=("$ROOT/samples")
  [[ -n "$CORPUS" ]] && dirs+=("$CORPUS")
  find "${dirs[@]}" -type f ! -name '.*' ! -name '*.tsv' ! -name '*.md' 2>/dev/null | sort
}

# Builds the whole test suite in a tree of its own with one CMake option
# set, and runs it with ctest.
sanitized_suite() { # preset build-dir
  local preset=$1 dir=$2
  mkdir -p "$dir"
  cmake --preset "$preset" >"$dir/test-fuzz.log" 2>&1 ||
    { cat "$dir/test-fuzz.log"; die "configuring $dir failed"; }
  cmake --build "$dir" -j "$JOBS" >>"$dir/test-fuzz.log" 2>&1 ||
    { tail -50 "$dir/test-fuzz.log"; die "building $dir failed"; }
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS"
}

# ---- 1. the test suite under ASan + UBSan ---------------------------------
if want asan && ! links c++ "$MAIN" -fsanitize=address,undefined; then
  skip asan "the compiler cannot link -fsanitize=address,undefined (Debian: libasan8, libubsan1)"
elif want asan; then
  note "test suite with AddressSanitizer + UBSan (build-asan)"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    sanitized_suite asan build-asan || die "tests failed under the sanitizers"
fi

# ---- 2. the test suite under ThreadSanitizer --------------------------------
if want tsan && ! links c++ "$MAIN" -fsanitize=thread; then
  skip tsan "the compiler cannot link -fsanitize=thread (Debian: libtsan2)"
elif want tsan; then
  note "test suite with ThreadSanitizer (build-tsan)"
  TSAN_OPTIONS="halt_on_error=1 suppressions=$ROOT/scripts/tsan.supp" \
    sanitized_suite tsan build-tsan ||
    die "tests failed under ThreadSanitizer"
fi

# ---- 3. fuzzing ------------------------------------------------------------
# name, control bytes put in front of a message to make a seed (- : the
# messages are no seeds for it), max_len: the table scripts/fuzz-long.sh
# reads too.
mapfile -t FUZZ_TARGETS < <(grep -v '^#' fuzz/targets)

if want fuzz && ! links clang++ "$FUZZ_TARGET" -fsanitize=fuzzer,address,undefined; then
  skip fuzz "clang++ cannot link libFuzzer (Debian: clang libclang-rt-14-dev)"
elif want fuzz; then
  note "fuzz targets with clang + libFuzzer (build-fz)"
  mkdir -p build-fz
  cmake --preset fuzz >build-fz/test-fuzz.log 2>&1 ||
    { cat build-fz/test-fuzz.log; die "configuring build-fz failed"; }
  cmake --build build-fz -j "$JOBS" --target fuzzers >>build-fz/test-fuzz.log 2>&1 ||
    { tail -50 build-fz/test-fuzz.log; die "building the fuzz targets failed (is libclang-rt-*-dev installed?)"; }

  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  mapfile -t MESSAGES < <(messages)
  for entry in "${FUZZ_TARGETS[@]}"; do
    read -r target controls maxlen <<<"$entry"
    bin=build-fz/fuzz/$target
    [[ -x "$bin" ]] || die "$target was not built"

    # Saved findings first: each must pass as it is.
    if [[ -d fuzz/regressions/$target ]] && compgen -G "fuzz/regressions/$target/*" >/dev/null; then
      "$bin" -runs=0 fuzz/regressions/$target/* >"build-fz/$target-regressions.log" 2>&1 ||
        { tail -40 "build-fz/$target-regressions.log"; die "$target: a saved regression input fails"; }
    fi

    # Seeds: the messages with all-zero controls in front, and our own seeds.
    seeds=build-fz/seeds/$target
    fuzz_seeds "$target" "$controls" "$maxlen" "$seeds" "${MESSAGES[@]}"
    mkdir -p "build-fz/corpus/$target" build-fz/artifacts

    note "$target: ${SECONDS_PER_TARGET}s from $(ls "$seeds" | wc -l) seeds"
    "$bin" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2560 \
           -max_len="$maxlen" -dict=fuzz/dict/mime.dict -print_final_stats=1 \
           -artifact_prefix="build-fz/artifacts/$target-" \
           "build-fz/corpus/$target" "$seeds" >"build-fz/$target.log" 2>&1 ||
      { grep -v '^#' "build-fz/$target.log" | tail -60
        die "$target found a problem; the input is in build-fz/artifacts/"; }
    grep -E '^(Done|stat::number_of_executed_units)' "build-fz/$target.log" || true
  done
fi

# ---- 4. valgrind -----------------------------------------------------------
VALGRIND=(valgrind -q --error-exitcode=1 --leak-check=full
          --errors-for-leak-kinds=definite,possible --track-fds=no
          --suppressions="$ROOT/scripts/valgrind.supp")

if want valgrind && ! command -v valgrind >/dev/null; then
  skip valgrind "valgrind not found"
elif want valgrind; then
  note "valgrind memcheck (build-vg)"
  mkdir -p build-vg
  cmake --preset valgrind >build-vg/test-fuzz.log 2>&1 ||
    { cat build-vg/test-fuzz.log; die "configuring build-vg failed"; }
  cmake --build build-vg -j "$JOBS" --target fuzz_pipeline mimeview >>build-vg/test-fuzz.log 2>&1 ||
    { tail -50 build-vg/test-fuzz.log; die "building build-vg failed"; }

  mapfile -t MESSAGES < <(messages)
  echo "${#MESSAGES[@]} messages"

  # The test host drives every message through the reader and clicks every
  # attachment, all in one process.
  "${VALGRIND[@]}" build-vg/fuzz/fuzz_pipeline --raw "${MESSAGES[@]}" ||
    die "valgrind found a problem in the reader (test host run)"

  mv=build-vg/tools/mimeview/mimeview
  [[ -x "$mv" ]] || die "mimeview was not built"
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
  # One message per process: the whole view, then every attachment saved.
  # Exit 5 (the reader stopped early) is a result, not a failure; 1 is
  # valgrind's error exit (or output that could not be written).
  run_one() {
    local m=$1 dir rc=0
    dir=$(mktemp -d "$VG_OUT/x.XXXXXX")
    valgrind -q --error-exitcode=1 --leak-check=full \
        --errors-for-leak-kinds=definite,possible --log-file="$dir/valgrind.log" \
        --suppressions="$ROOT/scripts/valgrind.supp" \
        "$MV" --format=tokens -q --extract=all --force --directory="$dir" "$m" \
        >/dev/null 2>"$dir/stderr" || rc=$?
    case $rc in
      0|5|6) rm -rf "$dir" ;;
      *) echo "mimeview exit $rc on $m"; cat "$dir/valgrind.log" "$dir/stderr" | head -40
         return 1 ;;
    esac
  }
  export -f run_one
  mkdir -p "$out/temp"
  export MV=$mv VG_OUT=$out TEMP=$out/temp ROOT
  printf '%s\0' "${MESSAGES[@]}" | xargs -0 -n 1 -P "$JOBS" bash -c 'run_one "$1"' _ ||
    die "valgrind found a problem in mimeview"
fi

if ((${#SKIPPED[@]})); then
  note "test-fuzz SKIPPED: ${SKIPPED[*]} (the rest passed)"
  exit 77
fi
note "test-fuzz passed"
