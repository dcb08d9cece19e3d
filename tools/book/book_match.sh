#!/usr/bin/env bash
# Does the shipped book help? One Kerto build with its own book against the
# same build without it, with fastchess, every game from the start position
# (no opening file: the book is what makes the games differ), colours
# alternating, 10 s + 0.1 s, Hash 16, engines restarted after a crash. Both
# engines run in the directory of BOOK (the file the engine reads there is
# openings.bin), so BOOK is copied into a directory of the output.
#
#   tools/book/book_match.sh [-c CONCURRENCY] [-g GAMES] [-o DIR] KERTO BOOK [fastchess args...]
#
#   -c  games at once (default 4)
#   -g  games in all, an even number (default 300)
#   -o  output directory for the PGN, log and report (default book-match-out/DATE-TIME)
#   extra arguments go to fastchess last, e.g. -each tc=5+0.05
# fastchess is ../shared/tools/fastchess (FASTCHESS overrides).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tools/match/fastchess_run.sh
. "$root/tools/match/fastchess_run.sh"
concurrency=4
games=300
out=""
while getopts "c:g:o:" opt; do
  case $opt in
    c) concurrency=$OPTARG ;;
    g) games=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n '2,15p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || { sed -n '2,15p' "$0"; exit 2; }
case $games in ''|*[!0-9]*) echo "book_match: -g needs a number" >&2; exit 2 ;; esac
case $concurrency in ''|*[!0-9]*) echo "book_match: -c needs a number" >&2; exit 2 ;; esac
[ $((games % 2)) -eq 0 ] && [ "$games" -gt 0 ] || { echo "book_match: -g needs an even number" >&2; exit 2; }
engine=$(realpath "$1")
book=$(realpath "$2")
shift 2
[ -x "$engine" ] || { echo "book_match: no engine at $engine" >&2; exit 2; }
[ -f "$book" ] || { echo "book_match: no book at $book" >&2; exit 2; }
fastchess=${FASTCHESS:-$root/../shared/tools/fastchess}
out=${out:-book-match-out/$(date +%Y%m%d-%H%M%S)}
mkdir -p "$out/engine"
out=$(cd "$out" && pwd)
cp "$book" "$out/engine/openings.bin"

args=(-engine "cmd=$engine" name=book "dir=$out/engine" option.OwnBook=true
      -engine "cmd=$engine" name=nobook "dir=$out/engine" option.OwnBook=false
      -each tc=10+0.1 option.Hash=16
      -rounds $((games / 2)) -games 2
      -concurrency "$concurrency" -recover
      -pgnout "file=$out/games.pgn"
      -log "file=$out/fastchess.log" level=warn
      "$@")
echo "book_match: $engine with $book against no book, $games games, $concurrency at once; output in $out"
status=0
run_fastchess "$fastchess" "$out" '^(Info|Position|Moves);|^(Started|Finished) game' '^Results of' "${args[@]}" || status=$?
exit "$status"
