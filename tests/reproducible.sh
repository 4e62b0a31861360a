#!/usr/bin/env bash
# Reproducibility check: bash tests/reproducible.sh SOURCE
#
# Configures, builds and packages SOURCE twice, in two fresh folders whose
# paths differ in length and hold blanks and dashes, under different umasks
# and time zones and some seconds apart, with SOURCE_DATE_EPOCH unset: the
# two Debian packages must be the same bytes, and their files must carry the
# time of the last commit (of the change log outside a git checkout).
set -euo pipefail
source=$(cd "$1" && pwd)
export LC_ALL=C
unset SOURCE_DATE_EPOCH
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# package FOLDER UMASK TZ: the package built in FOLDER, in FOLDER/out.
package() {
  local build=$scratch/$1
  (
    umask "$2"
    export TZ=$3
    cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_TESTS=OFF >"$scratch/log" 2>&1 &&
      cmake --build "$build" -j "$(nproc)" >>"$scratch/log" 2>&1 &&
      cd "$build" && cpack -G DEB -B "$build/out" >>"$scratch/log" 2>&1
  ) || { cat "$scratch/log"; echo "reproducible: the build in '$1' failed"; exit 1; } >&2
  ls "$build"/out/*.deb
}
first=$(package "a b-check" 022 UTC)
second=$(package "mut-check two" 027 Pacific/Kiritimati)

problems=0
if ! cmp "$first" "$second"; then
  problems=1
  for deb in "$first" "$second"; do
    mkdir -p "$deb.list"
    ar tv "$deb" >"$deb.list/members"
    dpkg-deb -c "$deb" >"$deb.list/files"
    dpkg-deb -I "$deb" >"$deb.list/control"
  done
  diff -r "$first.list" "$second.list" || true
fi

if git -C "$source" rev-parse --show-toplevel >/dev/null 2>&1 &&
   [ "$(cd "$(git -C "$source" rev-parse --show-toplevel)" && pwd -P)" = "$(cd "$source" && pwd -P)" ]; then
  epoch=$(git -C "$source" log -1 --format=%ct)
else
  epoch=$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$source/cmake/changelog.Debian.in")" +%s)
fi
want=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M')
times=$(TZ=UTC dpkg-deb -c "$first" | awk '{ print $4, $5 }' | sort -u | paste -sd,)
if [ "$times" != "$want" ]; then
  echo "reproducible: the package's files carry $times, not the source's time $want"
  problems=1
fi

[ "$problems" -eq 0 ] && echo "reproducible: $(basename "$first") twice the same, files of $want"
exit "$problems"
