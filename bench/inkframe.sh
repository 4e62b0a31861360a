#!/usr/bin/env bash
# bench/inkframe.sh [BUILD_DIR]: finds the box of a large, almost blank
# pixmap and bitmap (every row scanned in full) and shows the times beside
# `cat` of the same files, and the peak memory (one row buffer).
set -euo pipefail
bin=$(cd "${1:-build}/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

poke() {  # poke FILE OFFSET BYTE-IN-OCTAL: one byte of ink into a blank raster
  printf "\\$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# 7000 x 7000 white pixmap (147 MB), two dark samples far apart.
ppm="$work/large.ppm"
ppm_header=$'P6\n7000 7000\n255\n'
{ printf '%s' "$ppm_header"; head -c $((3 * 7000 * 7000)) /dev/zero | tr '\0' '\377'; } >"$ppm"
poke "$ppm" $((${#ppm_header} + 3 * (7000 * 1200 + 3100))) 0
poke "$ppm" $((${#ppm_header} + 3 * (7000 * 5900 + 6400) + 2)) 0

# 36000 x 36000 blank bitmap (162 MB), two ink bytes far apart.
pbm="$work/large.pbm"
pbm_header=$'P4\n36000 36000\n'
{ printf '%s' "$pbm_header"; head -c $((4500 * 36000)) /dev/zero; } >"$pbm"
poke "$pbm" $((${#pbm_header} + 4500 * 2000 + 700)) 20
poke "$pbm" $((${#pbm_header} + 4500 * 30000 + 3900)) 1

seconds() {  # best of five wall-clock runs of a command line, in milliseconds resolution
  local best= start end t
  for _ in 1 2 3 4 5; do
    start=$(date +%s%N)
    bash -c "$1" >/dev/null
    end=$(date +%s%N)
    t=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

for image in "$ppm" "$pbm"; do
  echo "$(basename "$image"): $(wc -c <"$image") bytes; box: $("$bin/inkframe" "$image" | head -n 1)"
  t_cat=$(seconds "cat '$image' > /dev/null")
  t_file=$(seconds "'$bin/inkframe' '$image'")
  t_cat_pipe=$(seconds "cat '$image' | cat")
  t_pipe=$(seconds "cat '$image' | '$bin/inkframe'")
  echo "  cat FILE         ${t_cat}s"
  echo "  inkframe FILE    ${t_file}s  ($(ratio "$t_file" "$t_cat") x cat FILE)"
  echo "  cat | cat        ${t_cat_pipe}s"
  echo "  cat | inkframe   ${t_pipe}s  ($(ratio "$t_pipe" "$t_cat_pipe") x cat | cat)"
  echo "  peak memory: $(peak_kib "$bin/inkframe" "$image") KiB"
done
