#!/usr/bin/env bash
# bench/ixmerge.sh BUILD_DIR [ENTRIES]: times ixmerge on ten programs with
# ENTRIES index entries in all (default 1000000), many keys shared between
# programs, against two baselines on the same index files: `cat` (reading
# and writing the bytes) and single-threaded `sort` (ordering the same lines).
set -euo pipefail
build=${1:?usage: bench/ixmerge.sh BUILD_DIR [ENTRIES]}
entries=${2:-1000000}
program="$build/bin/ixmerge"
[ -x "$program" ] || { echo "no ixmerge in $build/bin (build it first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

files=()
for n in 0 1 2 3 4 5 6 7 8 9; do
  printf '\\def\\title{PROGRAM%d}\n' "$n" >"$work/p$n.tex"
  files+=("$work/p$n.tex")
  # Keys from a pool a few times smaller than the entries, so that many are
  # joined; every fifth entry has a continuation line.
  awk -v count=$((entries / 10)) -v seed="$n" 'BEGIN {
    srand(seed + 1)
    split("  ,\\\\,\\.,\\9,\\|,\\&", prefixes, ",")
    for (i = 0; i < count; i++) {
      k = int(rand() * count * 3)
      key = sprintf("%s_%x", (k % 7 == 0 ? "Var" : "var"), k)
      p = prefixes[1 + k % 6]
      if (i % 5 == 0)
        printf "\\I%s{%s}, %d, %d,\n %d.\n", p, key, i, i + 1, i + 2
      else
        printf "\\I%s{%s}, %d.\n", p, key, i
    }
  }' >"$work/p$n.idx"
done

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

t_ixmerge=$(seconds "$program" "${files[@]}")
t_cat=$(seconds cat "$work"/p?.idx)
t_sort=$(seconds sort --parallel=1 "$work"/p?.idx)
lines=$(cat "$work"/p?.idx | wc -l)
printf 'input: %d entries, %d lines, %s\n' "$entries" "$lines" "$(du -sh "$work" | cut -f1)"
printf '%-8s %8.3f s\n' ixmerge "$t_ixmerge" cat "$t_cat" sort "$t_sort"
printf 'ixmerge / cat  = %6.1f\n' "$(echo "$t_ixmerge / $t_cat" | bc -l)"
printf 'ixmerge / sort = %6.2f\n' "$(echo "$t_ixmerge / $t_sort" | bc -l)"
