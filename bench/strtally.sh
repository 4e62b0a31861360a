#!/usr/bin/env bash
# bench/strtally.sh [BUILD_DIR]: lists a large generated pool file and shows
# the time beside `cat` of the same file, and the peak memory of two pool
# sizes (it must not grow with the pool).
set -euo pipefail
bin=$(cd "${1:-build}/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_pool() {  # make_pool LINES FILE
  awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "%02d%s\r\n", 40, "the quick brown \"fox\" jumps over the lazy"; print "*123" }' \
    | sed 's/\r$/\r/' >"$2"
}
make_pool 100000 "$work/small.pool"
make_pool 2000000 "$work/large.pool"

seconds() {  # best of three wall-clock runs of a command line
  local best=
  for _ in 1 2 3; do
    local t
    t=$( { /usr/bin/time -f %e bash -c "$1" >/dev/null; } 2>&1 | tail -n 1)
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

echo "pool: $(wc -c <"$work/large.pool") bytes, 2000000 strings"
t_cat=$(seconds "cat '$work/large.pool' > /dev/null")
t_tally=$(seconds "'$bin/strtally' '$work/large.pool' > /dev/null")
echo "cat      ${t_cat}s"
echo "strtally ${t_tally}s  ($(awk -v a="$t_tally" -v b="$t_cat" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }') x cat)"
echo "peak memory: $(peak_kib "$bin/strtally" "$work/small.pool") KiB for 100000 strings, $(peak_kib "$bin/strtally" "$work/large.pool") KiB for 2000000"
