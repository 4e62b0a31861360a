#!/usr/bin/env bash
# Package check: bash tests/package.sh BUILD VERSION
#
# Builds the Debian package from the build folder, checks its control fields
# and contents the way a careful packager would, unpacks it into a scratch
# folder and runs every program from there on the installed examples: the
# transcript must equal that of the build's own programs on the samples.
# Every installed manual page must render with `man -l` and be found by
# `whatis`, and the README's uninstall must leave nothing of an install.
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
source_root=$(cd "$(dirname "$0")/.." && pwd)
export LC_ALL=C MANPAGER=cat PAGER=cat MANWIDTH=80
scratch=$(mktemp -d)
# cpack and the install below rewrite the build's list of installed files,
# from which the README's uninstall removes what `cmake --install` put in
# place: the list a user made is put back.
manifest=$build/install_manifest.txt
if [ -f "$manifest" ]; then cp -p "$manifest" "$scratch/manifest"; fi
restore_manifest() {
  if [ -f "$scratch/manifest" ]; then cp -p "$scratch/manifest" "$manifest"; else rm -f "$manifest"; fi
}
trap 'restore_manifest; rm -rf "$scratch"' EXIT
problems=0
problem() { echo "package: $*"; problems=$((problems + 1)); }

# check_pages MANDIR: every page under MANDIR (links included) renders with
# `man -l` without a complaint, names in SEE ALSO only pages that exist
# there or on this system, and is found by `whatis` under each of its names;
# `man -k texsuite` finds the overview.
check_pages() {
  local mandir=$1 page rendered reference name
  for page in "$mandir"/man*/*.gz; do
    rendered=$(man -l "$page" 2>"$scratch/man.err") || problem "man -l ${page#"$mandir"/} fails"
    [ -s "$scratch/man.err" ] && problem "man -l ${page#"$mandir"/}: $(cat "$scratch/man.err")"
    grep -q '^NAME' <<<"$rendered" || problem "man -l ${page#"$mandir"/} shows no NAME"
    for reference in $(zcat "$page" | awk '/^\.SH/ { inside = ($0 ~ /SEE ALSO/); next }
                                          inside && /^\.BR/ { gsub(/\\-/, "-"); print $2 "." $3 }' |
                       tr -d '(),'); do
      [ -e "$mandir/man${reference##*.}/$reference.gz" ] || man -w "${reference##*.}" "${reference%.*}" >/dev/null 2>&1 ||
        problem "${page#"$mandir"/} refers to $reference, which is nowhere"
    done
  done
  MANPATH=$mandir mandb -q "$mandir" >/dev/null 2>&1 || problem "mandb cannot index $mandir"
  for page in "$mandir"/man*/*.gz; do
    name=$(basename "$page" .gz)
    echo "${name%.*}"
  done | MANPATH=$mandir xargs whatis 2>&1 | grep -v '^[^ ]* ([0-9])  *- ' | sed 's/^/package: whatis: /' >"$scratch/whatis" || true
  [ -s "$scratch/whatis" ] && { cat "$scratch/whatis"; problem "whatis does not know every page"; }
  MANPATH=$mandir apropos texsuite 2>/dev/null | grep -q '^texsuite (7)' || problem "man -k texsuite finds no texsuite(7)"
  rm -rf "$mandir/index.db" "$mandir"/cat*
}

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || {
  cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/*.deb)
echo "package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = texsuite ] || problem "Package is '$(field Package)'"
[ "$(field Version)" = "$version-1" ] || problem "Version '$(field Version)' is not $version-1"
for name in Maintainer Section Priority Architecture Description; do
  [ -n "$(field "$name")" ] || problem "no $name field"
done
field Depends | grep -q 'libkpathsea' || problem "Depends '$(field Depends)' lacks the path-search library"
grep -qF "texsuite_$version-1_" "$source_root/README.md" ||
  problem "the README does not show the package of version $version"

dpkg-deb -c "$deb" >"$scratch/contents"
while read -r mode owner _ _ _ path; do
  case "$path" in
    */) [ "$mode" = drwxr-xr-x ] || problem "$path has mode $mode" ;;
    ./usr/bin/*) [ "$mode" = -rwxr-xr-x ] || problem "$path has mode $mode" ;;
    *) [ "${mode:0:1}" = l ] || [ "$mode" = -rw-r--r-- ] || problem "$path has mode $mode" ;;
  esac
  [ "$owner" = root/root ] || problem "$path is owned by $owner"
  case "$path" in ./usr/*) ;; *) [ "$path" = ./ ] || problem "$path lies outside /usr" ;; esac
done <"$scratch/contents"

mkdir "$scratch/root"
dpkg -x "$deb" "$scratch/root"
usr=$scratch/root/usr
for program in strtally ixmerge ixorder procdump hexfont dpiscale inkframe charents charents-sjis charents-big5 modecalc; do
  [ -x "$usr/bin/$program" ] || problem "no program $program"
  [ -f "$usr/share/man/man1/$program.1.gz" ] || problem "no manual page $program.1.gz"
  file "$usr/bin/$program" | grep -q 'not stripped' && problem "$program is not stripped"
done
cmp -s "$usr/share/doc/texsuite/copyright" "$source_root/LICENSE" || problem "the copyright file is not the licence"

# Every program is built as a distribution builds it: position-independent,
# its relocations read-only after start (GNU_RELRO with BIND_NOW), with
# fortified calls of the C library, and without the compiler's .comment.
for program in "$usr"/bin/*; do
  name=${program##*/}
  # Whole outputs first: grep -q stopping early would cut readelf's pipe.
  header=$(readelf -hW "$program") dynamic=$(readelf -dW "$program")
  segments=$(readelf -lW "$program") symbols=$(readelf -W --dyn-syms "$program")
  sections=$(readelf -SW "$program")
  grep -q 'Type: *DYN' <<<"$header" || problem "$name is not position-independent"
  grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || problem "$name is not marked PIE"
  grep -qE 'BIND_NOW|FLAGS_1.* NOW' <<<"$dynamic" || problem "$name binds lazily (no BIND_NOW)"
  grep -q GNU_RELRO <<<"$segments" || problem "$name has no GNU_RELRO segment"
  # Counted, not grep -q: a reader that stops at the first match would cut
  # the pipe of the grep before it, and pipefail take that for a failure.
  fortified=$(grep -v __stack_chk_fail <<<"$symbols" | grep -cE ' __[a-z0-9_]+_chk(@|$)' || true)
  [ "$fortified" -gt 0 ] || problem "$name calls no fortified function"
  grep -qF ' .comment' <<<"$sections" && problem "$name keeps a .comment section"
done

# The lintian overrides are installed, and each names a file the package has.
overrides=$usr/share/lintian/overrides/texsuite
if cmp -s "$overrides" "$source_root/cmake/lintian-overrides"; then
  grep -o '\[[^]]*\]' "$overrides" | tr -d '[]' | while read -r path; do
    [ -e "$scratch/root/$path" ] || echo "$path"
  done >"$scratch/overridden"
  [ -s "$scratch/overridden" ] && problem "lintian overrides name files not in the package: $(cat "$scratch/overridden")"
else
  problem "usr/share/lintian/overrides/texsuite is not cmake/lintian-overrides"
fi
check_pages "$usr/share/man"

# The same transcript from the packaged programs on the packaged examples as
# from the built programs on the samples.
export TMPDIR=$scratch
mkdir "$scratch/samples"
for program in strtally ixmerge ixorder procdump hexfont dpiscale inkframe charents modecalc; do
  ln -s "$source_root/$program/samples" "$scratch/samples/$program"
done
bash "$source_root/scripts/run-samples" "$build/bin" "$scratch/samples" >"$scratch/want" 2>&1
bash "$source_root/scripts/run-samples" "$usr/bin" "$usr/share/doc/texsuite/examples" >"$scratch/got" 2>&1
[ "$(grep -c '^== ' "$scratch/got")" -eq 9 ] || problem "examples missing for some programs"
diff -u "$scratch/want" "$scratch/got" || problem "the packaged programs print otherwise"

# `cmake --install` puts the same pages in place as the package (so they
# render as those did), and the README's uninstall then takes everything
# away again: what is left is the prefix's shared folders, empty.
prefix=$scratch/local
cmake --install "$build" --prefix "$prefix" >/dev/null
pages() { (cd "$1" && find . -printf '%p %y %l\n' | sort); }
diff <(pages "$usr/share/man") <(pages "$prefix/share/man") ||
  problem "cmake --install puts other manual pages in place than the package"
[ -e "$prefix/share/lintian" ] && problem "cmake --install puts lintian overrides in place"
uninstall=$(awk '/^## / { inside = ($0 == "## Installing") } inside' "$source_root/README.md" |
            grep -E '^(xargs rm|find) ' | sed 's/[[:space:]]*#.*$//')
[ -n "$uninstall" ] || problem "the README shows no uninstall"
uninstall=${uninstall//build\/install_manifest.txt/$manifest}
bash -euo pipefail -c "${uninstall//\/usr\/local/$prefix}" >/dev/null || problem "the README's uninstall fails"
left=$(cd "$prefix" && find . -mindepth 1 ! -type d)
[ -z "$left" ] || problem "the uninstall leaves $left"
folders=$(cd "$prefix" && find . -mindepth 1 -type d | sort | tr '\n' ' ')
[ "$folders" = "./bin ./share ./share/doc ./share/man ./share/man/man1 ./share/man/man7 " ] ||
  problem "the uninstall leaves the folders $folders"

[ "$problems" -eq 0 ] && echo "package: checked"
exit $((problems > 0))
