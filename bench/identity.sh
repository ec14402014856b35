#!/usr/bin/env bash
# Byte-for-byte comparison of the reader's output between two builds.
#
#   bench/identity.sh record REFDIR [BUILD]   hashes of every output, kept in REFDIR
#   bench/identity.sh check  REFDIR [BUILD]   the same, compared with REFDIR
#
# BUILD defaults to scripts/bench.sh's Release tree (build-bench-release;
# $MIME_BENCH_BUILD_DIR as there): run scripts/bench.sh --smoke first.
#
# Inputs: every file of the shared mail corpus, the benchmark messages at
# full size and at 30 KB, and some sizes around the chunk length.  Each
# output is everything mime_bench_convert writes: every fill call's result,
# length, percentage and bytes, and every attachment click.  With
# MIME_BENCH_CHARSET=utf8 the host asks for UTF-8 text (a reference of its
# own).
set -euo pipefail
mode=${1:?record or check}
ref=${2:?reference directory}
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build=${3:-${MIME_BENCH_BUILD_DIR:-$root/build-bench-release}}
corpus=${MIME_CORPUS:-$root/../shared/corpus}
convert="$build/bench/mime_bench_convert"
generate="$build/bench/mime_bench_generate"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/gen"
"$generate" "$work/gen" 30000000
for size in 30000 3073 6146 100000; do
  mkdir -p "$work/gen-$size"
  "$generate" "$work/gen-$size" "$size"
done
export TEMP="$work"

list="$work/hashes"
{
  find "$corpus" -type f ! -name MANIFEST.tsv ! -name README.md | sort
  find "$work"/gen* -type f | sort
} | while IFS= read -r f; do
  h=$("$convert" "$f" | sha256sum | cut -d' ' -f1)
  printf '%s  %s\n' "$h" "${f#"$work"/}"
done >"$list"

case $mode in
  record)
    mkdir -p "$ref"
    cp "$list" "$ref/hashes"
    echo "identity: recorded $(wc -l <"$list") outputs in $ref/hashes"
    ;;
  check)
    if diff -u "$ref/hashes" "$list" >"$work/diff"; then
      echo "identity: all $(wc -l <"$list") outputs identical"
    else
      grep '^[-+][^-+]' "$work/diff" | head -20
      echo "identity: outputs DIFFER" >&2
      exit 1
    fi
    ;;
  *) echo "usage: $0 record|check REFDIR [BUILD]" >&2; exit 2 ;;
esac
