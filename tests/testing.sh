#!/usr/bin/env bash
# Command-line test runner: bash tests/testing.sh FILE.test
#
# FILE.test is a bash script of lines such as
#   testing NAME COMMAND STDOUT STDERR STATUS [STDIN]
# COMMAND runs under `bash -o pipefail` in a fresh temporary directory with
# the built programs ($BIN) first on PATH, and must end within $TEST_TIMEOUT
# seconds (default 20). Its standard output, standard error and exit status
# must equal STDOUT, STDERR and STATUS byte for byte. STDOUT, STDERR and STDIN
# are taken literally: write control bytes with $'...' quoting. Standard input
# is empty when STDIN is not given.
#
# Files for the next test only, created in its directory:
#   infile NAME TEXT           TEXT taken literally
#   infile_hex NAME HEX...     bytes as hexadecimal pairs, spaces ignored
# Bytes that a shell string cannot hold (NUL) reach standard input through
# infile_hex and a redirection; output holding them is checked through
# `od -An -tx1 -v` in COMMAND, where pipefail keeps the program's status.
#
# The commands of tests/support are on PATH too: `fail-read FILE N COMMAND`
# runs COMMAND with its Nth read of FILE (- for standard input) and every
# later read failing, as a bad disk fails them (with --once, the Nth only);
# `below-least-memory STEP SPAN COMMAND` runs COMMAND just below the least
# address space it needs; `emulated PROGRAM` succeeds when PROGRAM runs in
# an emulator (a cross build's programs).
#
# `skip_if_emulated PROGRAM REASON` before a case skips it when PROGRAM runs
# in an emulator, for a check the emulator makes meaningless (a limit of the
# address space binds the emulator's memory too): "SKIP: NAME: REASON" is
# printed, and the count of skipped cases after the others at the end.
#
# $SRCDIR is the folder of FILE.test. The runner prints one line per failure
# with the differences, and "N passed, N failed" at the end.

set -u
: "${BIN:?BIN must name the folder of the built programs}"
BIN=$(cd "$BIN" && pwd)
export PATH="$BIN:$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/support:$PATH"
export LC_ALL=C
SRCDIR=$(cd "$(dirname "$1")" && pwd)
export SRCDIR

passed=0
failed=0
skipped=0
skip_reason=
scratch=$(mktemp -d)
staged="$scratch/staged"
mkdir "$staged"
trap 'rm -rf "$scratch"' EXIT

infile() {
  mkdir -p "$staged/$(dirname "$1")"
  printf '%s' "$2" >"$staged/$1"
}

infile_hex() {
  local name=$1 hex
  shift
  hex=$(printf '%s' "$*" | tr -d ' \n')
  mkdir -p "$staged/$(dirname "$name")"
  printf "$(printf '%s' "$hex" | sed 's/\(..\)/\\x\1/g')" >"$staged/$name"
}

skip_if_emulated() {
  if emulated "$1"; then skip_reason=$2; fi
}

show_difference() {
  diff -u --text --label expected --label actual "$1" "$2" | sed 's/^/    /'
}

testing() {
  if [ $# -lt 5 ] || [ $# -gt 6 ]; then
    echo "testing: needs NAME COMMAND STDOUT STDERR STATUS [STDIN], got $# arguments for '${1:-}'" >&2
    failed=$((failed + 1))
    return
  fi
  if [ -n "$skip_reason" ]; then
    echo "SKIP: $1: $skip_reason"
    skipped=$((skipped + 1))
    skip_reason=
    rm -rf "$staged" && mkdir "$staged"
    return
  fi
  local name=$1 command=$2 status
  local dir="$scratch/run"
  rm -rf "$dir"
  mkdir "$dir"
  cp -a "$staged/." "$dir/"
  rm -rf "$staged" && mkdir "$staged"
  printf '%s' "$3" >"$scratch/want-out"
  printf '%s' "$4" >"$scratch/want-err"
  printf '%s' "${6-}" >"$scratch/in"

  (cd "$dir" && exec timeout "${TEST_TIMEOUT:-20}" bash -o pipefail -c "$command") \
    <"$scratch/in" >"$scratch/out" 2>"$scratch/err"
  status=$?

  local problems=()
  cmp -s "$scratch/want-out" "$scratch/out" || problems+=("standard output")
  cmp -s "$scratch/want-err" "$scratch/err" || problems+=("standard error")
  [ "$status" = "$5" ] || problems+=("exit status $status, expected $5")
  if [ ${#problems[@]} -eq 0 ]; then
    passed=$((passed + 1))
    return
  fi
  failed=$((failed + 1))
  echo "FAIL: $name: $(IFS=,; echo "${problems[*]}")"
  echo "  command: $command"
  cmp -s "$scratch/want-out" "$scratch/out" || { echo "  standard output:"; show_difference "$scratch/want-out" "$scratch/out"; }
  cmp -s "$scratch/want-err" "$scratch/err" || { echo "  standard error:"; show_difference "$scratch/want-err" "$scratch/err"; }
}

# shellcheck source=/dev/null
source "$1"

if [ "$skipped" -gt 0 ]; then
  echo "$passed passed, $failed failed, $skipped skipped"
else
  echo "$passed passed, $failed failed"
fi
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
