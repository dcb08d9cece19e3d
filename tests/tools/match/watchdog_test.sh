#!/usr/bin/env bash
# The match watchdog against stand-in engines (tests/tools/match/standin.sh):
# faults of the opponent replay the game once and then leave it out, and
# never hang the match; faults of Kerto fail the match at once.
#
#   tests/tools/match/watchdog_test.sh [KERTO_BINARY] [OUTPUT_DIR]
#
# Needs what tools/match/match.sh needs (xboard, xvfb, python3).
set -uo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
kerto=$(realpath "${1:-$root/build/kerto}")
out=$(mkdir -p "${2:-watchdog-test}" && cd "${2:-watchdog-test}" && pwd)
standin="$root/tests/tools/match/standin.sh"
[ -x "$kerto" ] || { echo "watchdog test: no engine at $kerto" >&2; exit 2; }

passed=0
failed=0
# name | Kerto | opponent | match options | exit status | texts expected (joined by " && ") | text not expected
cases=(
  "opponent-dies|$kerto|$standin die|-g 1 -t 0:03|1|game 1 left out|Kerto's fault"
  "opponent-stalls|$kerto|$standin stall|-g 1 -t 0:03|1|silent until it lost on time|Kerto's fault"
  "opponent-mute|$kerto|$standin mute|-g 1 -t 0:03 -w 2|1|stalled (silence|Kerto's fault"
  "opponent-dies-once|$kerto|$standin die-first-1 $kerto|-g 2 -t 0:03|0|replaying the game && games: 2 finished of 2|left out"
  "opponent-dies-twice|$kerto|$standin die-first-2 $kerto|-g 2 -t 0:03|0|left out: game 1: && games: 1 finished of 2|FAIL"
  "kerto-crashes|$standin crash|$kerto|-g 2 -t 0:03|1|Kerto's fault: its process ended during the game (status 139)|(replay)"
  "kerto-dies|$standin die|$kerto|-g 2 -t 0:03|1|Kerto's fault: its process ended during the game (status 0)|(replay)"
  "kerto-illegal-move|$standin illegal|$kerto|-g 2 -t 0:03|1|Kerto's fault: it made an illegal move|(replay)"
  "kerto-time-loss|$standin slow|$kerto|-g 2 -t 0:03|1|Kerto's fault: it lost on time|(replay)"
  "kerto-mute|$standin mute|$kerto|-g 2 -t 0:03 -w 2|1|Kerto's fault: it stalled|(replay)"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name engine opponent options want_status want_text bad_text <<<"$row"
  log="$out/$name.txt"
  rm -rf "${out:?}/$name"
  # shellcheck disable=SC2086 # the options are words
  timeout 300 "$root/tools/match/match.sh" -e "$engine" -x "$opponent" $options -o "$out/$name" >"$log" 2>&1
  status=$?
  problem=""
  [ "$status" = 124 ] && problem="the match hung"
  [ -z "$problem" ] && [ "$status" != "$want_status" ] && problem="exit status $status, $want_status expected"
  while [ -z "$problem" ] && [ -n "$want_text" ]; do
    text=${want_text%% && *}
    grep -qF -- "$text" "$log" || problem="no \"$text\" in the report"
    [ "$text" = "$want_text" ] && want_text="" || want_text=${want_text#* && }
  done
  [ -z "$problem" ] && grep -qF -- "$bad_text" "$log" && problem="\"$bad_text\" in the report"
  if [ -z "$problem" ]; then
    passed=$((passed + 1))
    echo "ok: $name"
  else
    failed=$((failed + 1))
    echo "FAIL: $name: $problem"
    sed 's/^/    /' "$log" | head -80
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
