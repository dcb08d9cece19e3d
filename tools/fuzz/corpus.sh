#!/usr/bin/env bash
# Writes the seed corpus of one fuzz target into a folder: its stored seeds
# and regression cases (tests/fuzz/seeds, tests/fuzz/regressions) and inputs
# made from the project's test data (tests/data) and shipped data (data/).
#   tools/fuzz/corpus.sh TARGET DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
target=$1
out=$2
mkdir -p "$out"
for kind in seeds regressions; do
  [ -d "$root/tests/fuzz/$kind/$target" ] || continue
  find "$root/tests/fuzz/$kind/$target" -type f ! -name README.md -exec cp {} "$out/" \;
done
epd_files=("$root"/tests/data/perft/*.epd)
# The FEN fields of the EPD and perft files, one a line (every 16th of the
# 960 Chess960 starts, which differ only in the back rank).
fens() { sed 's/ *;.*//' "${epd_files[@]}"; }
chess960_fens() { awk 'NR % 16 == 1 { print $1, $2, $3, $4 }' "$root/tests/data/chess960/starts.epd"; }
n=0
one() {  # one() PREFIX-BYTE TEXT: writes one input
  n=$((n + 1))
  { printf "$1"; printf '%s' "$2"; } >"$out/data-$n"
}
case "$target" in
  fen)
    while IFS= read -r f; do one '\000' "$f"; done < <(fens)
    while IFS= read -r f; do one '\001' "$f"; done < <(chess960_fens) ;;
  epd)
    cat "${epd_files[@]}" | split -l 8 - "$out/lines-" ;;
  book_text)
    for f in "$root"/data/lichess-chess-openings/*.tsv; do
      one '\001' "$(head -12 "$f")"
    done ;;
  book_file)
    { printf '\000'; cat "$root/data/openings.bin"; } >"$out/shipped-book" ;;
  network)
    # The built-in network's header and first rows laid over a whole network
    # (the raw file is 394 KB: a corpus of such inputs runs three times slower).
    { printf '\001'; head -c 4160 "$root/data/kerto.nnue" | tail -c 4096 | cat <(head -c 64 /dev/zero) -; } \
      >"$out/built-in-rows" ;;
  xboard)
    while IFS= read -r f; do one '' "$(printf 'new\nforce\nsetboard %s\nsd 3\ngo\nhint\nundo\n' "$f")"; done < <(fens | head -40) ;;
  uci)
    while IFS= read -r f; do one '' "$(printf 'position fen %s\ngo depth 3\ngo perft 2\n' "$f")"; done < <(fens | head -40)
    while IFS= read -r f; do
      one '' "$(printf 'setoption name UCI_Chess960 value true\nposition fen %s\ngo infinite\nstop\n' "$f")"
    done < <(chess960_fens | head -10) ;;
esac
