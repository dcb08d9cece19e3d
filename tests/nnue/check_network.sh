#!/usr/bin/env bash
# Loads a network file into the engine through UCI's EvalFile and compares
# the engine's evaluation of every position of a check file ("FEN ; cp"
# lines, written by the trainer) with the integer the trainer computed.
#   tests/nnue/check_network.sh ENGINE NETWORK CHECK_FILE
# An empty NETWORK checks the built-in network.
set -euo pipefail
engine=$1 network=$2 check=$3

mapfile -t fens < <(sed -n 's/^\(.*[^ ]\) *; *-\{0,1\}[0-9][0-9]* *$/\1/p' "$check")
mapfile -t wanted < <(sed -n 's/^.*; *\(-\{0,1\}[0-9][0-9]*\) *$/\1/p' "$check")
[ ${#fens[@]} -gt 0 ] || { echo "no positions in $check"; exit 1; }
[ ${#fens[@]} -eq ${#wanted[@]} ] || { echo "unreadable lines in $check"; exit 1; }

{
  echo uci
  [ -n "$network" ] && echo "setoption name EvalFile value $network"
  for fen in "${fens[@]}"; do
    echo "position fen $fen"
    echo eval
  done
  echo quit
} | "$engine" > check-output.txt

if [ -n "$network" ] && ! grep -q "^info string EvalFile .* in use" check-output.txt; then
  echo "the engine did not take $network:"
  grep '^info string' check-output.txt | head -5
  exit 1
fi
mapfile -t got < <(sed -n 's/^info string eval \(-\{0,1\}[0-9]*\) cp side to move (network)$/\1/p' check-output.txt)
faults=0
for i in "${!fens[@]}"; do
  if [ "${got[$i]:-none}" != "${wanted[$i]}" ]; then
    echo "${fens[$i]}: engine ${got[$i]:-none}, trainer ${wanted[$i]}"
    faults=$((faults + 1))
  fi
done
echo "${#fens[@]} positions, $faults differ"
[ $faults -eq 0 ]
