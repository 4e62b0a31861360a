#!/usr/bin/env bash
# Manual page check: bash tests/manpage.sh PAGE PROGRAM TESTFILE [USAGE_ARGS...]
#
# Fails when groff or mandoc warn about PAGE, when a section users expect is
# missing or out of place, when an option shown by the program's usage text
# (PROGRAM run with USAGE_ARGS, standard input empty) is missing from OPTIONS,
# or when an exit status that TESTFILE expects of PROGRAM is missing from EXIT
# STATUS. So a page cannot fall behind its program unnoticed. PROGRAM and
# TESTFILE may be empty, for a page that describes no one program.
set -u
page=$1 program=$2 testfile=$3
shift 3
export LC_ALL=C
problems=0
problem() { echo "$page: $*"; problems=$((problems + 1)); }

warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || problem "groff: $warnings"
warnings=$(mandoc -Tlint -W warning "$page" 2>&1)
[ -z "$warnings" ] || problem "mandoc: $warnings"

# The page's text with font changes removed and "\-" turned into "-".
plain=$(sed -e 's/\\f[BIRP]//g; s/\\f(..//g; s/\\f\[[A-Z]*\]//g; s/\\-/-/g; s/\\(en/-/g; s/\\&//g' "$page")
section() {  # the lines of section $1, up to the next .SH
  awk -v want="$1" '
    /^\.SH/ { name = $0; sub(/^\.SH[ \t]+/, "", name); gsub(/"/, "", name); inside = (name == want); next }
    inside' <<<"$plain"
}
# A program's page has every section a user of a command looks for; every
# page ends with its examples and then SEE ALSO, which leads to the
# overview of the suite.
if [ -n "$program" ]; then
  expected=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" DIAGNOSTICS EXAMPLES "SEE ALSO")
else
  expected=(NAME DESCRIPTION EXAMPLES "SEE ALSO")
fi
for name in "${expected[@]}"; do
  grep -qE "^\.SH \"?$name\"?\$" <<<"$plain" || problem "no section $name"
done
last_two=$(grep -E '^\.SH' <<<"$plain" | tail -n 2 | sed -E 's/^\.SH[ \t]+//; s/"//g' | paste -sd/)
[ "$last_two" = "EXAMPLES/SEE ALSO" ] || problem "the last sections are $last_two, not EXAMPLES and SEE ALSO"
if [ -n "$program" ]; then
  [ "$(section "SEE ALSO" | tail -n 1)" = ".BR texsuite (7)" ] || problem "SEE ALSO does not end with texsuite(7)"
fi

if [ -n "$program" ] && [ $# -gt 0 ]; then
  # Run by its name alone, as a user does: usage text that shows the
  # program's path must not make options of the folders' names.
  usage=$(PATH="$(dirname "$program"):$PATH" timeout 10 "$(basename "$program")" "$@" </dev/null 2>&1)
  # An option starts a line or follows a blank, a bracket, a comma, a bar or
  # a parenthesis.
  options=$(grep -oE '(^|[][[:blank:],|(])--?[A-Za-z][A-Za-z0-9-]*' <<<"$usage" | sed 's/^[^-]*//' | sort -u)
  [ -n "$options" ] || problem "'$program $*' shows no options"
  described=$(section OPTIONS)
  for option in $options; do
    grep -qE -- "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|\$)" <<<"$described" ||
      problem "option $option is not in OPTIONS"
  done
fi

if [ -n "$testfile" ]; then
  # The STATUS argument of every `testing` line: the word after the two
  # quoted output arguments is hard to find in general, so the test file is
  # run with a `testing` that records it.
  name=$(basename "$program")
  statuses=$(
    cd "$(mktemp -d)" || exit 1
    trap 'rm -rf "$PWD"' EXIT
    infile() { :; }; infile_hex() { :; }
    testing() { case "$2" in *"$name"*) echo "$5" ;; esac; }
    SRCDIR=$(dirname "$testfile")
    # shellcheck disable=SC1090
    source "$testfile" >/dev/null 2>&1
  )
  statuses=$(sort -un <<<"$statuses")
  described=$(section "EXIT STATUS")
  for status in $statuses; do
    grep -qE "(^|[^0-9])$status([^0-9]|\$)" <<<"$described" ||
      problem "exit status $status is not in EXIT STATUS"
  done
fi

[ "$problems" -eq 0 ] && echo "$page: checked"
exit $((problems > 0))
