#!/usr/bin/env bash
# Plays a game against Kerto in a real xboard window under Xvfb, as a user
# would: moves are typed on the board (xdotool), the engine plays Black and
# ponders, the user retracts his move and the engine's reply with Retract
# Move (Ctrl+X) while it ponders, then the game goes on. Fails unless
# xboard sent "remove", every typed move after it reached the engine, the
# engine answered each of them, and neither side refused a move or reported
# an error. Keeps xboard's protocol trace and a screenshot in the output
# directory, and prints the run time.
#
#   tools/gui/xboard_takeback.sh [-e engine] [-n moves] [-o dir]
#
#   -e  the Kerto binary (default: build/kerto of this repository)
#   -n  user moves to play after the take-back (default 4)
#   -o  output directory (default xboard-takeback-out)
#
# Needs xboard, xvfb-run, xauth and xdotool (Debian: xboard xvfb xauth
# xdotool); ImageMagick's import for the screenshot, if installed. Too slow
# for every CI run (about half a minute); a manual check of the GUI path.
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
engine="$here/build/kerto"
after=4
out=xboard-takeback-out

while getopts "e:n:o:" opt; do
  case $opt in
    e) engine=$OPTARG ;;
    n) after=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n '2,19p' "$0"; exit 2 ;;
  esac
done

export PATH="/usr/games:$PATH"
for tool in xboard xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "takeback: $tool is missing" >&2; exit 2; }
done

# The rest runs on a display of its own.
if [ -z "${KERTO_TAKEBACK_DISPLAY:-}" ]; then
  started=$(date +%s%N)
  status=0
  KERTO_TAKEBACK_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" -e "$engine" -n "$after" -o "$out" || status=$?
  elapsed_ms=$((($(date +%s%N) - started) / 1000000))
  echo "takeback: run time $((elapsed_ms / 1000)).$((elapsed_ms % 1000 / 100)) s"
  exit "$status"
fi

engine=$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")
[ -x "$engine" ] || { echo "takeback: no engine at $engine" >&2; exit 2; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/kerto-dir" "$out/home"
mkdir -p "$out/kerto-dir" "$out/home"
rm -f "$out/debug.txt" "$out/xboard.log" "$out/final.png"
[ -f "$here/data/openings.bin" ] && cp "$here/data/openings.bin" "$out/kerto-dir/"
cat > "$out/kerto.sh" <<EOF
#!/bin/sh
cd "$out/kerto-dir" || exit 126
exec "$engine" "\$@"
EOF
chmod +x "$out/kerto.sh"
trace="$out/debug.txt"

# No book, so that the engine searches and ponders from the first move on;
# xboard sets the option with "option OwnBook=0".
HOME="$out/home" xboard -fcp "$out/kerto.sh" -fd "$out/kerto-dir" -firstOptions "OwnBook=0" -tc 1 -mps 40 -ponder \
  -debug -nameOfDebugFile "$trace" -saveSettingsOnExit false -soundProgram "" >"$out/xboard.log" 2>&1 &
xboard_pid=$!
cleanup() { kill "$xboard_pid" 2>/dev/null || true; }
trap cleanup EXIT

fail() {
  echo "takeback: $1" >&2
  command -v import >/dev/null && import -window root "$out/final.png" 2>/dev/null || true
  exit 1
}

# Waits up to $2 seconds for a line of the trace matching the pattern $1.
wait_trace() {
  local deadline=$((SECONDS + $2))
  until [ -f "$trace" ] && grep -q -E "$1" "$trace"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}
engine_moves() { grep -c -E '^[0-9]+ <first : move ' "$trace" || true; }

wait_trace '^[0-9]+ >first : ping 1$' 30 || fail "xboard did not start the engine"
window=$(xdotool search --sync --class xboard | tail -1)

# Types a move on the board; true when xboard passed it on to the engine.
# An illegal move gets xboard's error popup, closed again with Return.
type_move() {
  local sent
  sent=$(grep -c -E "^[0-9]+ >first : $1\$" "$trace" || true)
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool type --delay 60 "$1"
  xdotool key Return
  local deadline=$((SECONDS + 3))
  while [ "$(grep -c -E "^[0-9]+ >first : $1\$" "$trace" || true)" -le "$sent" ]; do
    if [ $SECONDS -ge $deadline ]; then
      xdotool key Return
      return 1
    fi
    sleep 0.2
  done
}

# Waits for the engine's n-th move line.
wait_engine() {
  local deadline=$((SECONDS + 60))
  while [ "$(engine_moves)" -lt "$1" ]; do
    [ $SECONDS -ge $deadline ] && fail "the engine did not make move $1"
    sleep 0.2
  done
}

# 1. The user's first move and the engine's reply; the engine then ponders
# and shows its thinking.
type_move e2e4 || fail "xboard did not take e2e4"
wait_engine 1
wait_trace '^[0-9]+ >first : option OwnBook=0$' 1 || fail "xboard did not set OwnBook"
ponder_start=$(grep -c '' "$trace")
deadline=$((SECONDS + 10))
until tail -n +"$ponder_start" "$trace" | grep -q -E '^[0-9]+ <first : +[0-9]+ +-?[0-9]'; do
  [ $SECONDS -ge $deadline ] && fail "the engine shows no ponder search"
  sleep 0.2
done

# 2. Retract Move: the user's move and the engine's reply.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key ctrl+x
wait_trace '^[0-9]+ >first : remove$' 10 || fail "Retract Move sent no remove"
grep -q -E '^[0-9]+ >first : (force|undo)$' "$trace" && fail "xboard took back with force or undo"

# 3. The game goes on: other moves, each answered.
played=0
replies=1
for move in d2d4 g1f3 c2c4 b1c3 e2e3 f1e2 e1g1 h2h3 a2a3 b2b3 g2g3 f1g2 c1d2 d1c2 f1d3 c1e3; do
  [ $played -ge "$after" ] && break
  type_move "$move" || continue
  played=$((played + 1))
  replies=$((replies + 1))
  wait_engine "$replies"
done
[ $played -ge "$after" ] || fail "only $played of $after moves after the take-back were legal"

# 4. Nobody refused a move or reported an error.
if grep -E '^[0-9]+ <first : (Illegal move|Error|tellusererror)' "$trace"; then
  fail "the engine refused a move or reported an error"
fi
if grep -E '^GameEnds\([0-9]+, [^(]' "$trace" | grep -v 'xboard exit'; then
  fail "xboard ended the game"
fi
command -v import >/dev/null && import -window root "$out/final.png" 2>/dev/null || true

# 5. File/Exit: xboard tells the engine to quit.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key ctrl+q
for _ in $(seq 50); do kill -0 "$xboard_pid" 2>/dev/null || break; sleep 0.2; done
echo "takeback: remove sent while pondering, then $played moves answered; trace in $trace"
