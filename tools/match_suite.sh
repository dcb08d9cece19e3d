#!/usr/bin/env bash
# The short matches of continuous integration, two games at a time at most
# (a machine may have two cores): 4 games at 1 minute + 1 s with pondering,
# then 2 games at 40 moves in 1 minute and 2 games at 1 s per move.
# Fails when any match fails; the PGNs stay in the output directory.
#
#   tools/match_suite.sh [engine] [output directory]
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
engine=${1:-$here/../build/kerto}
out=${2:-match-results}
mkdir -p "$out"

run() {  # name, then match.sh options
  local name=$1
  shift
  if "$here/match.sh" -e "$engine" -o "$out/$name" "$@" >"$out/$name.txt" 2>&1; then
    echo "== $name: passed"
  else
    echo "== $name: FAILED"
  fi
  cat "$out/$name.txt"
}

# Two lanes, one game at a time in each.
run blitz-1m+1s -g 4 -t 1 -i 1 -p >"$out/lane1.txt" 2>&1 &
lane1=$!
{
  run control-40-in-1m -g 2 -t 1 -m 40
  run st-1s -g 2 -s 0:01
} >"$out/lane2.txt" 2>&1
wait "$lane1"
cat "$out/lane1.txt" "$out/lane2.txt"
! grep -q "^== .*: FAILED" "$out/lane1.txt" "$out/lane2.txt"
