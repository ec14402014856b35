#!/usr/bin/env bash
# A long fuzz run of one target in a corpus of its own.
#
#   scripts/fuzz-long.sh TARGET HOURS [WORKERS]
#
# TARGET is a name from fuzz/targets (fuzz_pipeline, fuzz_mimeview, ...);
# HOURS may be a fraction (0.05 is three minutes); WORKERS (default 1) is
# the number of fuzzing processes (libFuzzer's fork mode: a worker that
# finds something is replaced and the run goes on).
#
# The corpus lives in $MIME_FUZZ_CORPORA/TARGET (default: fuzz-corpora/
# beside the repository, outside the tree), kept from run to run.  Each run
# adds the seeds: fuzz/seeds/TARGET and, when present, the messages of
# ../shared/corpus (or $MIME_CORPUS) with the target's control bytes in
# front, cut to the target's max_len.  At the end the corpus is merged into
# a minimised one, which replaces it.  Every finding (crash, timeout, out of
# memory, leak) is copied to fuzz/regressions/TARGET/ and listed in
# fuzz/regressions/README.md with the command that replays it; write there
# what it was once it is mended.  The run exits 1 when there was a finding.
#
# The targets are built in build-fz (cmake --preset fuzz) as the test
# command builds them; its short runs (scripts/test-fuzz.sh) are unchanged.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
source scripts/fuzz-seeds.sh

usage() { echo "usage: scripts/fuzz-long.sh TARGET HOURS [WORKERS]" >&2; exit 2; }
die() { printf 'fuzz-long: %s\n' "$*" >&2; exit 1; }
[[ $# -ge 2 && $# -le 3 ]] || usage
target=$1 hours=$2 workers=${3:-1}
[[ $hours =~ ^[0-9]*\.?[0-9]+$ ]] || usage
[[ $workers =~ ^[1-9][0-9]*$ ]] || usage
entry=$(grep -v '^#' fuzz/targets | awk -v t="$target" '$1 == t' || true)
[[ -n $entry ]] || die "no target $target in fuzz/targets"
read -r _ controls maxlen <<<"$entry"
seconds=$(awk -v h="$hours" 'BEGIN { s = int(h * 3600); print s < 1 ? 1 : s }')

corpora=${MIME_FUZZ_CORPORA:-$ROOT/../fuzz-corpora}
work=$corpora/$target
corpus=$work/corpus
mkdir -p "$corpus" "$work/artifacts"
messages_dir=${MIME_CORPUS:-$ROOT/../shared/corpus}

echo "fuzz-long: building $target (build-fz)"
mkdir -p build-fz
cmake --preset fuzz >build-fz/fuzz-long.log 2>&1 ||
  { cat build-fz/fuzz-long.log; die "configuring build-fz failed"; }
cmake --build build-fz -j "${MIME_JOBS:-4}" --target "$target" >>build-fz/fuzz-long.log 2>&1 ||
  { tail -50 build-fz/fuzz-long.log; die "building $target failed"; }
bin=$ROOT/build-fz/fuzz/$target

dirs=("$ROOT/samples")
[[ -d $messages_dir ]] && dirs+=("$messages_dir")
mapfile -t messages < <(find "${dirs[@]}" -type f ! -name '.*' ! -name '*.tsv' ! -name '*.md' |
                        sort)
fuzz_seeds "$target" "$controls" "$maxlen" "$work/seeds" "${messages[@]}"
before=$(find "$corpus" -type f | wc -l)
echo "fuzz-long: $target for ${seconds}s on $workers worker(s), corpus $corpus" \
     "($before inputs, $(find "$work/seeds" -type f | wc -l) seeds), max_len $maxlen"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
stamp=$work/started
touch "$stamp"
status=0
(cd "$work" && "$bin" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
   -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len="$maxlen" \
   -dict="$ROOT/fuzz/dict/mime.dict" -print_final_stats=1 \
   -artifact_prefix="$work/artifacts/" "$corpus" "$work/seeds") >"$work/run.log" 2>&1 ||
  status=$?
grep -E '^#[0-9]+' "$work/run.log" | tail -1 || true
grep -E '^(Done|stat::number_of_executed_units|stat::average_exec_per_sec)' "$work/run.log" || true

# The corpus merged into a minimised one, which replaces it.
minimised=$work/minimised
rm -rf "$minimised"
mkdir -p "$minimised"
if (cd "$work" && "$bin" -merge=1 -timeout=10 -rss_limit_mb=2560 -max_len="$maxlen" \
      "$minimised" "$corpus") >"$work/merge.log" 2>&1; then
  rm -rf "$corpus"
  mv "$minimised" "$corpus"
else
  echo "fuzz-long: the merge failed (see $work/merge.log); the corpus stays as it was" >&2
fi
echo "fuzz-long: corpus $corpus: $(find "$corpus" -type f | wc -l) inputs (was $before)"

# Findings of this run: into the regressions, each with its replay command.
found=0
mkdir -p "fuzz/regressions/$target"
while IFS= read -r -d '' finding; do
  name=$(basename "$finding")
  cp "$finding" "fuzz/regressions/$target/$name"
  replay="build-fz/fuzz/$target -runs=0 fuzz/regressions/$target/$name"
  printf -- '- `%s/%s`: found by `scripts/fuzz-long.sh` on %s; replay with\n  `%s`.\n' \
         "$target" "$name" "$(date -u +%Y-%m-%d)" "$replay" >>fuzz/regressions/README.md
  echo "fuzz-long: finding fuzz/regressions/$target/$name; replay: $replay"
  found=$((found + 1))
done < <(find "$work/artifacts" -type f -newer "$stamp" -print0 | sort -z)
if ((found > 0)); then
  echo "fuzz-long: $found finding(s); the run log is $work/run.log" >&2
  exit 1
fi
if ((status != 0)); then
  tail -30 "$work/run.log" >&2
  die "libFuzzer exited $status without a finding (see $work/run.log)"
fi
echo "fuzz-long: no finding"
