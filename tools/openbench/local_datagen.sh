#!/usr/bin/env bash
# An OpenBench DATAGEN workload played on this machine the way a client plays
# it: the engine's genfens makes the openings (through OpenBench's own client
# code, ../shared/vendor/openbench-client, where it is there), fastchess plays
# one node-limited game from each with the client's flags, and
# kerto-datagen --from-pgn turns the PGN into training records.
#   tools/openbench/local_datagen.sh [-e ENGINE] [-d KERTO_DATAGEN] [-g GAMES] [-c CONCURRENCY]
#       [-n NODES] [-s SEED] [-x GENFENS_EXTRA] [-o DIR]
# Defaults: build/kerto, build/kerto-datagen, 200 games, 4 at once, 5000 nodes
# a move, seed 1, no extra genfens argument, DIR datagen-out/DATE-TIME.
# DIR gets Engines/, Books/openbench.genfens.epd, PGNs/games.pgn,
# records.bin and the logs.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
engine=$repo/build/kerto datagen=$repo/build/kerto-datagen
games=200 concurrency=4 nodes=5000 seed=1 extra="" out=""
while getopts "e:d:g:c:n:s:x:o:h" opt; do
  case $opt in
    e) engine=$OPTARG ;;
    d) datagen=$OPTARG ;;
    g) games=$OPTARG ;;
    c) concurrency=$OPTARG ;;
    n) nodes=$OPTARG ;;
    s) seed=$OPTARG ;;
    x) extra=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n '2,13p' "$0"; exit 2 ;;
  esac
done
out=${out:-datagen-out/$(date +%Y%m%d-%H%M%S)}
shared=${KERTO_SHARED:-$repo/../shared}
fastchess=$shared/tools/fastchess
[ -x "$fastchess" ] || { echo "local_datagen: no fastchess at $fastchess" >&2; exit 2; }
mkdir -p "$out/Engines" "$out/Books" "$out/PGNs"
cp "$engine" "$out/Engines/kerto-dev"
cd "$out"

# 1. The openings: one a game, made by `concurrency` genfens processes with
# seeds seed, seed+1, ... as a client's threads make them.
each=$(( (games + concurrency - 1) / concurrency ))
client=$shared/vendor/openbench-client
python=/usr/bin/python3
if [ -f "$client/genfens.py" ] && "$python" -c 'import requests' 2>/dev/null; then
  "$python" - "$client" "$each" "$concurrency" "$seed" "$extra" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import genfens
n, threads, seed, extra = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
with open('Books/openbench.genfens.epd', 'w') as out:
    genfens.create_genfens_opening_book({'N': n, 'threads': threads, 'output': out, 'engine': 'Engines/kerto-dev',
                                         'seeds': [seed + i for i in range(threads)], 'book': 'None', 'extra': extra})
PY
else
  echo "local_datagen: OpenBench's client code not found; genfens runs directly" >&2
  for i in $(seq 0 $((concurrency - 1))); do
    ./Engines/kerto-dev "genfens $each seed $((seed + i)) book None $extra" quit
  done | sed -n 's/^info string genfens //p' |
    awk '{ printf "%s %s %s %s hmvc %d; fmvn %d;\n", $1, $2, $3, $4, $5, $6 }' >Books/openbench.genfens.epd
fi
echo "openings: $(wc -l <Books/openbench.genfens.epd)"

# 2. The games, with the flags of OpenBench's client for a DATAGEN test
# without reverses, and the adjudication of Kerto.json's datagen preset
# (kerto-datagen's own: 10 pawns for 3 moves of each side, 0.1 pawn for
# 6 moves after move 40).
"$fastchess" -recover -variant standard -testEnv -concurrency "$concurrency" -rounds "$games" -games 1 \
  -resign movecount=3 score=1000 twosided=true -draw movenumber=40 movecount=6 score=10 \
  -engine dir=Engines/ cmd=./kerto-dev proto=uci tc=inf nodes="$nodes" option.Threads=1 option.Hash=16 \
    option.OwnBook=false name=Kerto-dev \
  -engine dir=Engines/ cmd=./kerto-dev proto=uci tc=inf nodes="$nodes" option.Threads=1 option.Hash=16 \
    option.OwnBook=false name=Kerto-base \
  -openings file=Books/openbench.genfens.epd format=epd order=sequential start=1 \
  -pgnout file=PGNs/games.pgn seldepth=true nodes=true match_line='^info string pgncomment .*' \
  >fastchess.log 2>&1 || { tail -20 fastchess.log; exit 1; }
grep -E '^Games:' fastchess.log | tail -1

# 3. The records.
if [ -x "$datagen" ]; then
  rm -f records.bin
  "$datagen" --from-pgn PGNs/games.pgn -o records.bin 2>&1 | tee from_pgn.log
fi
