#!/usr/bin/env bash
# Real UCI games: Kerto (engine A, in UCI mode) against stockfish at a low
# skill level, refereed by kerto-uci-referee, which checks every move with
# Kerto's own generator and fails on an illegal move, a time loss, a crash,
# a go without exactly one bestmove, or an illegal principal variation.
#
#   tools/match/uci_match.sh [BUILD_DIR] [GAMES_PER_RUN]
#
# Runs 10+0.1 s and 40/20 s, each without and with pondering, and one
# Chess960 game (UCI_Chess960 on both sides). Needs the
# Debian package stockfish (found in PATH or /usr/games).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)  # absolute: the games run in a scratch directory
games=${2:-2}
export PATH="$PATH:/usr/games"

referee="$build/kerto-uci-referee"
engine="$build/kerto"
opponent=$(command -v stockfish || true)
for f in "$referee" "$engine"; do
  [ -x "$f" ] || { echo "uci match: $f is missing (build the project first)" >&2; exit 2; }
done
[ -n "$opponent" ] || { echo "uci match: stockfish is not installed" >&2; exit 2; }

# The engine looks for its book and writes its files in the working directory;
# the shipped book gives the games different openings.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
[ -f "$root/data/openings.bin" ] && cp "$root/data/openings.bin" .

failures=0
runs=0
run() {
  local name=$1; shift
  runs=$((runs + 1))
  echo "== $name"
  if "$referee" --engine-a "$engine" --engine-b "$opponent" \
       --b-option "Skill Level=0" --b-option "Threads=1" --b-option "Hash=16" \
       --games "$games" --pgn "$work/$name.pgn" "$@"; then
    echo "-- $name: clean"
  else
    echo "-- $name: FAULTS" >&2
    failures=$((failures + 1))
  fi
}

run blitz_10s_0.1 --tc 10+0.1
run blitz_10s_0.1_ponder --tc 10+0.1 --ponder-a
run forty_in_20s --tc 40/20
run forty_in_20s_ponder --tc 40/20 --ponder-a
# One Chess960 game from a start whose king castles next to its rook.
run chess960_10s_0.1 --tc 10+0.1 --games 1 \
  --chess960 "qrkbbnrn/pppppppp/8/8/8/8/PPPPPPPP/QRKBBNRN w GBgb - 0 1"

if [ "$failures" -ne 0 ]; then
  echo "uci match: $failures of $runs runs had faults" >&2
  exit 1
fi
echo "uci match: all $runs runs clean"
