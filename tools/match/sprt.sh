#!/usr/bin/env bash
# Self-play SPRT of two Kerto builds with fastchess, the same way every time:
# 8 s + 0.08 s, Hash 16, no own book, openings from
# ../shared/testdata/openings-lichess.epd in random order, each played with
# both colours, SPRT elo0=0 elo1=5 alpha=0.05 beta=0.05 (-s: elo0=-5 elo1=0
# for a simplification), engines restarted after a crash. Each engine runs
# in its own build directory (where it finds openings.bin).
#
#   tools/match/sprt.sh [-s] [-c CONCURRENCY] [-o DIR] NEW_KERTO BASE_KERTO [fastchess args...]
#
#   -s  simplification bounds: the change must not lose (elo0=-5 elo1=0)
#   -c  games at once (default: the number of cores minus 2, at least 1)
#   -o  output directory for the PGN, log and report (default sprt-out/DATE-TIME)
#   extra arguments go to fastchess last, e.g. -rounds 500 or -each tc=10+0.1
# fastchess is ../shared/tools/fastchess (FASTCHESS overrides); it builds
# itself on first use.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tools/match/fastchess_run.sh
. "$root/tools/match/fastchess_run.sh"
bounds="elo0=0 elo1=5"
concurrency=$(( $(nproc) - 2 ))
[ "$concurrency" -ge 1 ] || concurrency=1
out=""
while getopts "sc:o:" opt; do
  case $opt in
    s) bounds="elo0=-5 elo1=0" ;;
    c) concurrency=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n '2,18p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || { sed -n '2,18p' "$0"; exit 2; }
new=$(realpath "$1")
base=$(realpath "$2")
shift 2
for e in "$new" "$base"; do
  [ -x "$e" ] || { echo "sprt: no engine at $e" >&2; exit 2; }
done
fastchess=${FASTCHESS:-$root/../shared/tools/fastchess}
openings=${OPENINGS:-$root/../shared/testdata/openings-lichess.epd}
[ -f "$openings" ] || { echo "sprt: no openings at $openings" >&2; exit 2; }
out=${out:-sprt-out/$(date +%Y%m%d-%H%M%S)}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# shellcheck disable=SC2206 # the bounds are two words
args=(-engine "cmd=$new" name=new "dir=$(dirname "$new")"
      -engine "cmd=$base" name=base "dir=$(dirname "$base")"
      -each tc=8+0.08 option.Hash=16 option.OwnBook=false
      -openings "file=$openings" format=epd order=random
      -repeat -rounds 50000
      -sprt $bounds alpha=0.05 beta=0.05
      -concurrency "$concurrency" -recover
      -pgnout "file=$out/games.pgn"
      -log "file=$out/fastchess.log" level=warn
      "$@")
echo "sprt: $new against $base, $bounds, $concurrency at once; output in $out"
status=0
run_fastchess "$fastchess" "$out" '^(Info|Position|Moves);' '^Results of' "${args[@]}" || status=$?
exit "$status"
