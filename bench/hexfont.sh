#!/usr/bin/env bash
# bench/hexfont.sh BUILD_DIR [MEGABYTES]: times hexfont on a large generated
# PFB font (a text segment, a binary segment of MEGABYTES, default 64, and
# the end segment) beside two baselines: a plain copy (cat) and a general
# hexadecimal dump of the same bytes (od). Builds nothing; run by hand.
set -euo pipefail

build=${1:?usage: bench/hexfont.sh BUILD_DIR [MEGABYTES]}
megabytes=${2:-64}
hexfont="$build/bin/hexfont"
[ -x "$hexfont" ] || { echo "bench: no $hexfont; build it first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Little-endian 32-bit length as printf escapes.
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }

bytes=$((megabytes * 1024 * 1024))
head -c "$bytes" /dev/urandom >"$work/binary"
text=$'%!PS-AdobeFont-1.0: Bench 001.000\r/FontName /Bench def\rcurrentfile eexec\r'
{
  printf "\\x80\\x01$(le32 ${#text})"; printf '%s' "$text"
  printf "\\x80\\x02$(le32 "$bytes")"; cat "$work/binary"
  printf '\x80\x03'
} >"$work/font.pfb"

seconds() {  # best of three runs of "$@", in seconds
  local best= t
  for _ in 1 2 3; do
    t=$( { TIMEFORMAT=%R; time "$@" >/dev/null 2>&1; } 2>&1 )
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

t_hexfont=$(seconds "$hexfont" "$work/font.pfb" "$work/font.pfa")
t_cat=$(seconds sh -c 'cat "$1" >"$2"' - "$work/font.pfb" "$work/copy")
t_od=$(seconds sh -c 'od -An -tx1 -v "$1" >"$2"' - "$work/font.pfb" "$work/dump")

echo "input: $(wc -c <"$work/font.pfb") bytes, output: $(wc -c <"$work/font.pfa") bytes"
printf '%-28s %8s s\n' "hexfont" "$t_hexfont" "cat (plain copy)" "$t_cat" "od -An -tx1 (hex dump)" "$t_od"
awk -v h="$t_hexfont" -v c="$t_cat" -v o="$t_od" 'BEGIN {
  printf "hexfont / cat: %.2f    hexfont / od: %.3f\n", h / (c > 0 ? c : 0.001), h / (o > 0 ? o : 0.001)
}'
