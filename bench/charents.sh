#!/usr/bin/env bash
# bench/charents.sh [BUILD_DIR]: runs the three charents builds over large
# generated texts (plain ASCII, ASCII dense with entities, real Shift-JIS
# and Big5 text) and shows each time beside `cat` of the same file, as a
# ratio. Times are processor seconds (user and system), the best of five,
# so that other work on the machine disturbs them less.
set -euo pipefail
bin=$(cd "${1:-build}/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size=$((100 * 1024 * 1024))

repeat() {  # repeat LINE: the line again and again, $size bytes in all
  { yes "$1" || true; } | head -c "$size"
}
repeat 'The quick brown fox jumps over the lazy dog, and nothing here is special at all.' >"$work/plain.txt"
repeat 'The quick brown fox; &C1-4a3b; and &U-00e9; are entities, & this is not.' >"$work/entities.txt"
# -c drops the character that the cut at $size may have split.
repeat '日本語のテキストと English words, mixed: ｶﾀｶﾅ 1 & 2.' | iconv -c -f UTF-8 -t SHIFT_JIS >"$work/sjis.txt"
repeat '中文許功蓋，繁體字 and English words, mixed: 1 & 2.' | iconv -c -f UTF-8 -t BIG5 >"$work/big5.txt"

seconds() {  # seconds PROGRAM FILE: best processor time of five runs
  local best= t
  for _ in 1 2 3 4 5; do
    t=$( { TIMEFORMAT='%3U %3S'; time "$1" <"$2" >/dev/null; } 2>&1 | awk '{ printf "%.3f", $1 + $2 }')
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

compare() {  # compare PROGRAM FILE
  local t_cat t_prog
  t_cat=$(seconds cat "$work/$2")
  t_prog=$(seconds "$bin/$1" "$work/$2")
  printf '%-14s %-13s %6ss   cat %6ss   %s x cat\n' "$1" "$2" "$t_prog" "$t_cat" \
    "$(awk -v a="$t_prog" -v b="$t_cat" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')"
}

for file in plain entities sjis big5; do
  echo "$file.txt: $(wc -c <"$work/$file.txt") bytes"
done
compare charents plain.txt
compare charents-sjis plain.txt
compare charents-big5 plain.txt
compare charents entities.txt
compare charents-big5 entities.txt
compare charents-sjis sjis.txt
compare charents-big5 big5.txt
compare charents big5.txt
