#!/usr/bin/env bash
# Source release check: bash tests/release.sh SOURCE
#
# scripts/release must give texsuite-VERSION.tar.gz holding exactly the
# files git tracks (`git ls-files`), each as in the work tree and under
# texsuite-VERSION/, the same bytes when made again; unpacked where no git
# checkout is, the tree configures.
set -euo pipefail
source=$(cd "$1" && pwd)
export LC_ALL=C
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
problems=0
problem() { echo "release: $*"; problems=$((problems + 1)); }

mkdir "$scratch/one" "$scratch/two" "$scratch/unpacked"
"$source/scripts/release" "$scratch/one" >/dev/null 2>"$scratch/err" || { cat "$scratch/err"; exit 1; }
(umask 077 && "$source/scripts/release" "$scratch/two" >/dev/null 2>&1)
tarball=$(ls "$scratch"/one/texsuite-*.tar.gz)
name=$(basename "$tarball" .tar.gz)
version=$(sed -n 's/^project(texsuite VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[ "$name" = "texsuite-$version" ] || problem "the tarball is $name.tar.gz, not texsuite-$version.tar.gz"
cmp -s "$tarball" "$scratch/two/$name.tar.gz" || problem "a second release differs"

tar -tzf "$tarball" >"$scratch/listed"
grep -v "^$name/" "$scratch/listed" | sed 's/^/release: outside the top folder: /' || true
sed "s,^$name/,," "$scratch/listed" | sort >"$scratch/files"
git -C "$source" ls-files | sort >"$scratch/tracked"
diff "$scratch/tracked" "$scratch/files" || problem "the tarball's files are not those git tracks (< tracked, > packed)"

tar -xzf "$tarball" -C "$scratch/unpacked"
while read -r file; do
  cmp -s "$source/$file" "$scratch/unpacked/$name/$file" || problem "$file differs from the work tree's"
done <"$scratch/tracked"
cmake -S "$scratch/unpacked/$name" -B "$scratch/build" -DSUITE_TESTS=OFF >"$scratch/configure" 2>&1 ||
  { cat "$scratch/configure"; problem "the unpacked tree does not configure"; }

[ "$problems" -eq 0 ] && echo "release: $name.tar.gz holds the $(wc -l <"$scratch/tracked") tracked files"
exit $((problems > 0))
