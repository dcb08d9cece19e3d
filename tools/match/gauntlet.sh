#!/usr/bin/env bash
# Kerto against UCI opponents from Debian with fastchess: Kerto plays each
# opponent, openings from ../shared/testdata/openings-lichess.epd in random
# order, each with both colours; Hash 16 and one thread for everyone.
#
#   tools/match/gauntlet.sh [-e KERTO] [-t TC] [-g GAMES] [-c CONCURRENCY] [-k SKILL]...
#                     [-n] [-o DIR] [OPPONENT...] [-- fastchess args...]
#
#   -e  the Kerto binary (default build/kerto; it runs in its own directory)
#   -t  time control as fastchess's tc= (default 10+0.1)
#   -g  games against each opponent (default 20; rounded up to pairs)
#   -c  games at once (default: the number of cores minus 2, at least 1)
#   -k  add stockfish at this "Skill Level" (0-20), repeatable for a ladder
#   -n  no default opponents: only those named and -k
#   -o  output directory (default gauntlet-out/DATE-TIME)
#   OPPONENT: toga2, glaurung (played with Threads=1), stockfish, or any UCI
#   command; default toga2 and glaurung. gnuchess -u does not exit on quit,
#   which stalls fastchess: play it through xboard with tools/match/match.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tools/match/fastchess_run.sh
. "$root/tools/match/fastchess_run.sh"
kerto="$root/build/kerto"
tc=10+0.1
games=20
concurrency=$(( $(nproc) - 2 ))
[ "$concurrency" -ge 1 ] || concurrency=1
skills=()
defaults=1
out=""
while getopts "e:t:g:c:k:no:" opt; do
  case $opt in
    e) kerto=$OPTARG ;;
    t) tc=$OPTARG ;;
    g) games=$OPTARG ;;
    c) concurrency=$OPTARG ;;
    k) skills+=("$OPTARG") ;;
    n) defaults=0 ;;
    o) out=$OPTARG ;;
    *) sed -n '2,20p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
opponents=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  opponents+=("$1")
  shift
done
[ "${1:-}" = "--" ] && shift
[ ${#opponents[@]} -eq 0 ] && [ "$defaults" = 1 ] && opponents=(toga2 glaurung)
export PATH="/usr/games:$PATH"
kerto=$(realpath "$kerto")
[ -x "$kerto" ] || { echo "gauntlet: no engine at $kerto" >&2; exit 2; }
fastchess=${FASTCHESS:-$root/../shared/tools/fastchess}
openings=${OPENINGS:-$root/../shared/testdata/openings-lichess.epd}
[ -f "$openings" ] || { echo "gauntlet: no openings at $openings" >&2; exit 2; }
out=${out:-gauntlet-out/$(date +%Y%m%d-%H%M%S)}
mkdir -p "$out/engines"
out=$(cd "$out" && pwd)

args=(-tournament gauntlet -seeds 1
      -engine "cmd=$kerto" name=Kerto "dir=$(dirname "$kerto")" option.OwnBook=false)
for o in "${opponents[@]}"; do
  words=($o)
  program=$(command -v "${words[0]}" || true)
  [ -n "$program" ] || { echo "gauntlet: no engine ${words[0]}" >&2; exit 2; }
  engine=(-engine "cmd=$program" "name=$(basename "${words[0]}")" "dir=$out/engines")
  [ ${#words[@]} -gt 1 ] && engine+=("args=${words[*]:1}")
  case $(basename "${words[0]}") in
    glaurung|stockfish) engine+=(option.Threads=1) ;;
  esac
  args+=("${engine[@]}")
done
for s in "${skills[@]}"; do
  args+=(-engine "cmd=$(command -v stockfish)" "name=stockfish-skill-$s" "dir=$out/engines"
         option.Threads=1 "option.Skill Level=$s")
done
[ "$(( ${#opponents[@]} + ${#skills[@]} ))" -gt 0 ] || { echo "gauntlet: no opponents" >&2; exit 2; }
args+=(-each "tc=$tc" option.Hash=16
       -openings "file=$openings" format=epd order=random
       -repeat -rounds $(( (games + 1) / 2 ))
       -concurrency "$concurrency" -recover
       -pgnout "file=$out/games.pgn"
       -log "file=$out/fastchess.log" level=warn
       "$@")
echo "gauntlet: Kerto against ${opponents[*]}${skills:+ stockfish skill ${skills[*]}}, $tc, $games games each; output in $out"
# (Stockfish below full skill plays moves off its PV on purpose: its warnings stay in output.txt.)
status=0
run_fastchess "$fastchess" "$out" '^(Info|Position|Moves);|PV - move .* from stockfish-skill' '^Results of|^Rank Name' \
  "${args[@]}" || status=$?
exit "$status"
