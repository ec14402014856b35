# Seeds for a fuzz target, shared by scripts/test-fuzz.sh and
# scripts/fuzz-long.sh (sourced, not run).
#
#   fuzz_seeds TARGET CONTROLS MAX_LEN DIR MESSAGE...
#
# Fills DIR (emptied first) with the target's own seeds (fuzz/seeds/TARGET)
# and, unless CONTROLS is "-", every MESSAGE cut to MAX_LEN with CONTROLS
# zero control bytes in front: the target's ordinary case.
fuzz_seeds() {
  local target=$1 controls=$2 maxlen=$3 dir=$4 n=0 m
  shift 4
  rm -rf "$dir"
  mkdir -p "$dir"
  if [[ $controls != - ]]; then
    for m in "$@"; do
      n=$((n + 1))
      { head -c "$controls" /dev/zero; head -c "$maxlen" "$m"; } >"$dir/m$n"
    done
  fi
  if [[ -d fuzz/seeds/$target ]]; then cp fuzz/seeds/"$target"/* "$dir/"; fi
}
