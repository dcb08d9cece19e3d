#!/usr/bin/env bash
# Games from endgame-table positions to the end, Kerto with its Syzygy tables
# against an opponent with the same tables (itself by default), with
# fastchess and no adjudication: every start is played with both colours.
# Then checks the results: in a won start (the side to move wins) Kerto wins
# every game in which it has the winning side, within the fifty-move rule;
# in a drawn start Kerto loses none.
#
#   tools/syzygy/syzygy_games.sh [-o DIR] [-t SECONDS] [-c CONCURRENCY] KERTO won|drawn STARTS.epd [OPPONENT]
#
#   -t  time per move (default 1); -c games at once (default 2); -n one game
#   a start, Kerto with the side to move (for games against itself)
#   STARTS.epd: positions, as kerto-syzygy-oracle --emit writes them
#   OPPONENT: a UCI engine that takes SyzygyPath (default: KERTO itself)
# The tables are ../shared/testdata/syzygy (KERTO_SYZYGY_DIR overrides).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out="" seconds=1 concurrency=2 repeat=-repeat
while getopts "o:t:c:n" opt; do
  case $opt in
    o) out=$OPTARG ;;
    t) seconds=$OPTARG ;;
    c) concurrency=$OPTARG ;;
    n) repeat="-games 1" ;;
    *) sed -n '2,17p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 3 ] || { sed -n '2,17p' "$0"; exit 2; }
kerto=$(realpath "$1") kind=$2 starts=$(realpath "$3")
opponent=$(realpath "${4:-$1}")
[ "$kind" = won ] || [ "$kind" = drawn ] || { echo "syzygy_games: won or drawn, not $kind" >&2; exit 2; }
tables=${KERTO_SYZYGY_DIR:-$root/../shared/testdata/syzygy}
fastchess=${FASTCHESS:-$root/../shared/tools/fastchess}
out=${out:-syzygy-games/$(date +%Y%m%d-%H%M%S)}
mkdir -p "$out"
out=$(cd "$out" && pwd)
rounds=$(grep -c . "$starts")

"$fastchess" -engine "cmd=$kerto" name=kerto -engine "cmd=$opponent" name=opponent \
  -each "st=$seconds" timemargin=200 option.Hash=16 "option.Move Overhead=10" "option.SyzygyPath=$tables" \
  -openings "file=$starts" format=epd order=sequential $repeat -rounds "$rounds" \
  -concurrency "$concurrency" -recover -pgnout "file=$out/games.pgn" \
  -log "file=$out/fastchess.log" level=warn >"$out/fastchess.out" 2>&1 || true

self_play=0
[ "$opponent" = "$kerto" ] && self_play=1
python3 - "$out/games.pgn" "$kind" "$self_play" <<'PY'
import re, sys
pgn, kind, self_play = sys.argv[1], sys.argv[2], sys.argv[3] == '1'
games = open(pgn).read().split('[Event ')[1:]
faults = wins = draws = losses = 0
for g in games:
    tag = lambda t: (re.search(r'\[%s "([^"]*)"\]' % t, g) or [None, ''])[1]
    fen, result, white = tag('FEN'), tag('Result'), tag('White')
    stm_white = fen.split()[1] == 'w'
    kerto_white = white == 'kerto'
    # Against itself Kerto has the side to move in every game.
    if self_play:
        kerto_white = stm_white
    kerto_to_move = stm_white == kerto_white
    score = {'1-0': 1, '0-1': -1, '1/2-1/2': 0}.get(result)
    kerto_score = None if score is None else (score if kerto_white else -score)
    if kind == 'won':
        if not kerto_to_move:
            continue
        ok = kerto_score == 1
    else:
        ok = kerto_score is not None and kerto_score >= 0
    wins += kerto_score == 1
    draws += kerto_score == 0
    losses += kerto_score == -1
    if not ok:
        faults += 1
        print('fault: %s: %s, kerto %s (%s)' % (fen, result, 'white' if kerto_white else 'black', tag('Termination') or '?'))
print('%s starts: %d games counted, kerto +%d =%d -%d, %d faults' % (kind, wins + draws + losses, wins, draws, losses, faults))
sys.exit(1 if faults else 0)
PY
