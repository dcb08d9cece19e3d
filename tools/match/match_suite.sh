#!/usr/bin/env bash
# The short xboard matches of continuous integration, each a lane of its own
# through tools/match/match.sh (one game at a time, every game under the watchdog):
#   - phalanx, 40 moves in 30 s, from set-up positions;
#   - hoichess, 30 s + 0.3 s a move, both engines pondering;
#   - fairymax, 1 s a move (phalanx and hoichess overstep a fixed time a move);
#   - one Chess960 game (xboard's fischerandom) against stockfish through
#     polyglot, 20 s + 0.2 s: Debian's fairymax and the other xboard engines
#     offer no fischerandom.
# Games are adjudicated drawn after 80 moves to keep the lanes short. Two lanes
# run at once on a machine with more than two cores, one otherwise. Fails when
# a lane fails (a fault of Kerto, or fewer than half its games finished); the
# PGNs and logs stay in the output directory.
#
#   tools/match/match_suite.sh [engine] [output directory]
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
engine=${1:-$here/../../build/kerto}
out=${2:-match-results}
openings="$here/../../tests/tools/match/ci-openings.epd"
mkdir -p "$out"

lane() {  # name, then match.sh options
  local name=$1
  shift
  if "$here/match.sh" -e "$engine" -o "$out/$name" -a 80 "$@" >"$out/$name.txt" 2>&1; then
    echo "== $name: passed"
  else
    echo "== $name: FAILED"
  fi
  cat "$out/$name.txt"
}

lanes=(
  "phalanx-40-in-30s|-x|phalanx -l-|-g|2|-t|0:30|-m|40|-b|$openings|-B|1"
  "hoichess-30s+0.3s-ponder|-x|hoichess -x|-g|2|-t|0:30|-i|0.3|-p|-b|$openings|-B|2"
  "fairymax-1s-a-move|-x|fairymax|-g|2|-s|0:01"
  "chess960-stockfish-20s+0.2s|-u|stockfish|-U|Skill Level=0|-U|Threads=1|-U|Hash=16|-V|fischerandom|-g|1|-t|0:20|-i|0.2|-b|$here/../../tests/data/chess960/starts.epd|-B|778"
)
parallel=1
[ "$(nproc 2>/dev/null || echo 1)" -gt 2 ] && parallel=2

running=0
for row in "${lanes[@]}"; do
  IFS='|' read -r -a words <<<"$row"
  lane "${words[@]}" >"$out/${words[0]}.lane" 2>&1 &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
failed=0
for row in "${lanes[@]}"; do
  name=${row%%|*}
  cat "$out/$name.lane"
  grep -q "^== .*: FAILED" "$out/$name.lane" && failed=1
done
exit "$failed"
