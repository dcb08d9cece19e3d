#!/usr/bin/env bash
# A tuning build (-DKERTO_TUNE=ON) with every tuned number set through its
# option to the default that `spsa` prints searches the bench's tree of the
# normal build: the count the README pins; a number set to another value
# changes the tree.
#   tests/search/modern/tune_build_test.sh KERTO README
set -euo pipefail
kerto=$1 readme=$2
expected=$(grep -oE '^ *Bench: [0-9]+' "$readme" | head -n 1 | grep -oE '[0-9]+')
lines=$(printf 'uci\nspsa\nquit\n' | "$kerto" 2>/dev/null | grep -E '^[A-Za-z]+, int, ' || true)
[ -n "$lines" ] || { echo "no SPSA lines from $kerto spsa"; exit 1; }
args=()
while IFS=', ' read -r name type value min max c_end r_end; do
  (( min <= value && value <= max )) || { echo "$name: $value outside $min..$max"; exit 1; }
  args+=("setoption name $name value $value")
done <<<"$lines"
output=$("$kerto" "${args[@]}" bench)
nodes=$(grep -oE '^Nodes searched: [0-9]+' <<<"$output" | grep -oE '[0-9]+')
echo "${#args[@]} tuned numbers set to their defaults: bench $nodes, the README's $expected"
[ "$nodes" = "$expected" ] || exit 1
# The options reach the search: other reductions, another tree.
changed=$("$kerto" "setoption name LmrBase value 100" bench | grep -oE '^Nodes searched: [0-9]+' | grep -oE '[0-9]+')
echo "LmrBase 100: bench $changed"
[ "$changed" != "$expected" ]
