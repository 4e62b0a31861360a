#!/usr/bin/env bash
# Times procdump on a large generated file beside two baselines: od dumping
# the same words, and cat copying a file as large as procdump's output.
# Usage: bench/procdump.sh BUILD_DIR [STATE_ENTRIES]   (run by hand)
set -euo pipefail
build=${1:?usage: bench/procdump.sh BUILD_DIR [STATE_ENTRIES]}
entries=${2:-3000000}
program=$(cd "$build/bin" && pwd)/procdump
[ -x "$program" ] || { echo "no procdump in $build/bin" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'OCPINPUTS = .\n' >texmf.cnf
export TEXMFCNF=$work

# One table of a third as many entries, then two states of instructions
# with printable and non-printable arguments.
perl -e '
  my $n = shift; my $t = int($n / 3); my $h = int($n / 2);
  binmode STDOUT;
  print pack("N*", 7 + 1 + $t + 2 + $n, 1, 2, 1, $t, 2, $n, $t);
  for my $i (0 .. $t - 1) { print pack("N", $i * 7919 % 2147483647) }
  print pack("N*", $h, $n - $h);
  for my $i (0 .. $n - 1) { print pack("N", ($i % 37) << 24 | $i % 300) }
' "$entries" >big.ocp
procdump=$("$program" big >dump.txt; wc -c <dump.txt)
echo "input $(wc -c <big.ocp) bytes, dump $procdump bytes"

best() {  # the fastest of three runs, in seconds
  local fastest="" t
  for _ in 1 2 3; do
    t=$( { TIMEFORMAT=%R; time "$@" >/dev/null; } 2>&1 )
    if [ -z "$fastest" ] || awk -v a="$t" -v b="$fastest" 'BEGIN { exit !(a < b) }'; then
      fastest=$t
    fi
  done
  echo "$fastest"
}

p=$(best "$program" big)
o=$(best od -An -tx4 -v big.ocp)
c=$(best cat dump.txt)
printf '%-28s %8s %8s\n' "command" "seconds" "ratio"
printf '%-28s %8s %8s\n' "procdump" "$p" "1.00"
awk -v p="$p" -v o="$o" -v c="$c" 'BEGIN {
  printf "%-28s %8s %8.2f\n", "od -An -tx4 -v (same words)", o, (o > 0 ? o / p : 0)
  printf "%-28s %8s %8.2f\n", "cat (dump-sized file)", c, (c > 0 ? c / p : 0)
}'
echo "(ratio = baseline time / procdump time; above 1 means procdump is faster)"
