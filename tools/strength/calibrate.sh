#!/usr/bin/env bash
# Calibrates a playing level against the reference: Kerto with
# UCI_LimitStrength and UCI_Elo X against stockfish with the same two
# settings (Threads 1), through fastchess from the usual opening set.
#
#   tools/strength/calibrate.sh ELO [GAMES] [TC] [CONCURRENCY] [KERTO] [REFERENCE_ELO]
#
# ELO "full" plays Kerto at full strength. REFERENCE_ELO (default ELO) sets
# the reference's level, to check the order of the levels against one
# reference. Defaults: 100 games at 20+0.2, concurrency 2, build/kerto.
# Copy the binary elsewhere first when you keep building meanwhile.
# Prints fastchess's result block; the output stays in
# strength-runs/<ELO>-vs-<REFERENCE_ELO>-<TC>/.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
elo=${1:?usage: calibrate.sh ELO [GAMES] [TC] [CONCURRENCY] [KERTO] [REFERENCE_ELO]}
games=${2:-100}
tc=${3:-20+0.2}
concurrency=${4:-2}
kerto=$(realpath "${5:-$here/build/kerto}")
reference_elo=${6:-$elo}
[[ $reference_elo == full ]] && { echo "the reference needs a level" >&2; exit 2; }
fastchess=${FASTCHESS:-$here/../shared/tools/fastchess}
openings=${OPENINGS:-$here/../shared/testdata/openings-lichess.epd}
stockfish=${STOCKFISH:-/usr/games/stockfish}
out=${OUT:-$here/strength-runs/$elo-vs-$reference_elo-$tc}
mkdir -p "$out"

if [[ $elo == full ]]; then
  level=()
else
  level=(option.UCI_LimitStrength=true "option.UCI_Elo=$elo")
fi
# shellcheck source=../match/fastchess_run.sh
source "$here/tools/match/fastchess_run.sh"
run_fastchess "$fastchess" "$out" '^(Started|Finished) game|^Warning|^Info|^Position|^Moves' '^Results of' \
  -engine "cmd=$kerto" "name=kerto-$elo" option.Hash=32 option.Threads=1 "${level[@]}" \
  -engine "cmd=$stockfish" "name=reference-$reference_elo" option.Hash=32 option.Threads=1 \
  option.UCI_LimitStrength=true "option.UCI_Elo=$reference_elo" \
  -each "tc=$tc" proto=uci \
  -openings "file=$openings" format=epd order=random -repeat \
  -rounds $(((games + 1) / 2)) -games 2 -concurrency "$concurrency" -recover \
  -pgnout "file=$out/games.pgn"
