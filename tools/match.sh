#!/usr/bin/env bash
# Plays Kerto against Fairy-Max through xboard without a screen and checks
# the games: fails on an illegal move or a time forfeit by Kerto, on a crash
# of Kerto, and on a game without a result. Keeps the PGN, xboard's log and
# the protocol trace in the output directory.
#
#   tools/match.sh [-e engine] [-g games] [-t minutes[:seconds]] [-m moves]
#                  [-i increment] [-s seconds-per-move] [-p] [-o dir]
#
#   -e  the Kerto binary (default: build/kerto of this repository)
#   -g  number of games, colours alternating (default 2)
#   -t  base time of xboard's -tc (default 1)
#   -m  moves per control (default 0: the whole game)
#   -i  increment in seconds (default 0)
#   -s  time per move instead of -t/-m/-i, as xboard's -st: minutes[:seconds]
#       (0:01 is one second)
#   -p  let both engines ponder
#   -o  output directory (default match-out)
#
# Needs xboard, fairymax, xvfb-run and xauth (Debian: xboard fairymax xvfb
# xauth; the games live in /usr/games).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
engine="$here/build/kerto"
games=2
tc=1
mps=0
inc=0
st=""
ponder=0
out=match-out

while getopts "e:g:t:m:i:s:po:" opt; do
  case $opt in
    e) engine=$OPTARG ;;
    g) games=$OPTARG ;;
    t) tc=$OPTARG ;;
    m) mps=$OPTARG ;;
    i) inc=$OPTARG ;;
    s) st=$OPTARG ;;
    p) ponder=1 ;;
    o) out=$OPTARG ;;
    *) sed -n '2,22p' "$0"; exit 2 ;;
  esac
done

export PATH="/usr/games:$PATH"
for tool in xboard fairymax xvfb-run python3; do
  command -v "$tool" >/dev/null || { echo "match: $tool is missing" >&2; exit 2; }
done
engine=$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")
[ -x "$engine" ] || { echo "match: no engine at $engine" >&2; exit 2; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/kerto-dir" "$out/fairymax-dir" "$out/home"
mkdir -p "$out/kerto-dir" "$out/fairymax-dir" "$out/home"
rm -f "$out/games.pgn" "$out/kerto-exits.txt" "$out/debug.txt" "$out/xboard.log"
# The engine reads its book from the working directory.
[ -f "$here/data/openings.bin" ] && cp "$here/data/openings.bin" "$out/kerto-dir/"

# xboard splits the engine command at blanks: a wrapper gives the working
# directory and records how each engine process ended.
cat > "$out/kerto.sh" <<EOF
#!/bin/sh
cd "$out/kerto-dir" || exit 126
"$engine" "\$@"
echo "\$?" >> "$out/kerto-exits.txt"
EOF
chmod +x "$out/kerto.sh"

clock=(-tc "$tc" -mps "$mps" -inc "$inc")
[ "$mps" = 0 ] && clock=(-tc "$tc" -inc "$inc")
[ -n "$st" ] && clock=(-st "$st")
pondering=(-xponder)
[ "$ponder" = 1 ] && pondering=(-ponder)

# A game of N moves lasts at most about twice the clock; the limit only
# guards against a hang.
limit=$(( games * 1200 + 300 ))
set +e
HOME="$out/home" timeout "$limit" xvfb-run -a xboard -noGUI \
  -fcp "$out/kerto.sh" -fd "$out/kerto-dir" -scp fairymax -sd "$out/fairymax-dir" \
  -mg "$games" "${clock[@]}" "${pondering[@]}" -sgf "$out/games.pgn" -xexit -matchPause 500 \
  -saveSettingsOnExit false -soundProgram "" -autoflag \
  -debug -nameOfDebugFile "$out/debug.txt" >"$out/xboard.log" 2>&1
status=$?
set -e
[ $status -eq 124 ] && echo "match: xboard did not finish within $limit s" >&2

python3 - "$out" "$games" "$status" <<'EOF'
import os, re, sys

out, expected, xboard_status = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
failures = []
pgn_path = os.path.join(out, "games.pgn")
text = open(pgn_path, encoding="utf-8", errors="replace").read() if os.path.exists(pgn_path) else ""

games = []
for chunk in re.split(r"\n(?=\[Event )", text.strip()):
    if not chunk.strip():
        continue
    tags = dict(re.findall(r'^\[(\w+) "(.*)"\]$', chunk, re.M))
    body = re.sub(r"^\[.*\]$", "", chunk, flags=re.M)
    # The last comment before the result tells how the game ended.
    ending = re.findall(r"\{([^{}]*)\}\s*(?:1-0|0-1|1/2-1/2|\*)\s*$", body.strip())
    games.append((tags, ending[0] if ending else ""))

score = {"win": 0, "draw": 0, "loss": 0}
for n, (tags, ending) in enumerate(games, 1):
    white, black, result = tags.get("White", "?"), tags.get("Black", "?"), tags.get("Result", "*")
    kerto_white = white.startswith("Kerto")
    kerto = "White" if kerto_white else "Black"
    other = "Black" if kerto_white else "White"
    print(f"game {n}: {white} - {black}  {result}  {{{ending}}}")
    lowered = ending.lower()
    kerto_lost = (result == "0-1" and kerto_white) or (result == "1-0" and not kerto_white)
    if result not in ("1-0", "0-1", "1/2-1/2"):
        failures.append(f"game {n}: no result")
    if ("invalid move" in lowered or "illegal" in lowered) and kerto_lost:
        failures.append(f"game {n}: Kerto made an illegal move: {ending}")
    if ("on time" in lowered or "time forfeit" in lowered) and kerto_lost:
        failures.append(f"game {n}: Kerto lost on time: {ending}")
    if any(w in lowered for w in ("crash", "terminated", "exited", "disconnect", "died")) and kerto_lost:
        failures.append(f"game {n}: Kerto's process ended: {ending}")
    if kerto_lost:
        score["loss"] += 1
    elif result == "1/2-1/2":
        score["draw"] += 1
    elif result in ("1-0", "0-1"):
        score["win"] += 1

if len(games) < expected:
    failures.append(f"{len(games)} games in the PGN, {expected} expected")

# Every Kerto process must have ended through "quit" (status 0) or been
# ended by xboard (killed: 128 + signal of TERM, KILL or HUP).
exits_path = os.path.join(out, "kerto-exits.txt")
if os.path.exists(exits_path):
    for line in open(exits_path):
        code = line.strip()
        if code and code not in ("0", "137", "143", "129"):
            failures.append(f"a Kerto process ended with status {code}")

debug_path = os.path.join(out, "debug.txt")
if os.path.exists(debug_path):
    for line in open(debug_path, errors="replace"):
        # xboard telling Kerto its move was illegal, or Kerto refusing a
        # move that xboard passed on (the two boards would differ).
        if re.search(r">first\s*:\s*Illegal move", line):
            failures.append("xboard refused a move of Kerto: " + line.strip())
        if re.search(r"<first\s*:\s*illegal move", line):
            failures.append("Kerto refused a move from xboard: " + line.strip())

print(f"Kerto: {score['win']} won, {score['draw']} drawn, {score['loss']} lost; PGN in {pgn_path}")
if xboard_status != 0:
    failures.append(f"xboard ended with status {xboard_status}")
for f in failures:
    print("FAIL: " + f)
sys.exit(1 if failures else 0)
EOF
