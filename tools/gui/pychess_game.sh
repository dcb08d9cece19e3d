#!/usr/bin/env bash
# Plays a game against Kerto in pychess under Xvfb, over UCI or xboard, to
# its end: the game is started from pychess's welcome page (5 minutes,
# level 10 of 20), the user's moves are clicked on the board, Kerto plays
# Black. An opening in which both sides castle comes first (Kerto plays it
# from a book of that line), then the user plays to lose, so that the game
# ends soon. pychess saves the finished game as PGN by itself as it quits. Fails unless
# the PGN has a result, began with the opening, every move in it is legal
# (replayed by Kerto) and a decisive game ends in mate, and neither side
# reported a refused move or an error. Keeps the PGN, pychess's log, the
# protocol trace and a screenshot in the output directory, and prints the
# run time.
#
#   tools/gui/pychess_game.sh [-e engine] [-p uci|xboard] [-o dir]
#
#   -e  the Kerto binary (default: build/kerto of this repository)
#   -p  the protocol (default uci)
#   -o  output directory (default pychess-out)
#
# Needs pychess, xvfb-run, xauth, xdotool and ImageMagick (Debian: pychess
# xvfb xauth xdotool imagemagick); exits with status 2 (skipped) where one
# is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tools/gui/gui_lib.sh
. "$here/tools/gui/gui_lib.sh"
gui_read_options uci pychess-out 23 "$@"

export PATH="/usr/games:$PATH"
GUI_NAME="pychess ($protocol)"
gui_require pychess xvfb-run xauth xdotool import
gui_on_own_display KERTO_GUI_DISPLAY "$0" -e "$engine" -p "$protocol" -o "$out"

gui_prepare_output "$out"
gui_engine_wrapper "$engine" kerto-gui
gui_opening_book "$engine"
gui_pychess_home "$protocol" "$GUI_OUT/games"
mkdir -p "$GUI_OUT/games"
# The welcome page's game: the first engine of the list (Kerto) at level 10.
cat >>"$GUI_OUT/home/.config/pychess/config" <<EOF
newgametasker_playercombo = 1
taskerskillslider = 10
analyzer_check = False
inv_analyzer_check = False
EOF

gui_start_pychess
cleanup() {
  kill "$gui_pid" 2>/dev/null || true
  gui_loser_stop
  gui_end_engines
}
trap cleanup EXIT
gui_wait_pychess_window || gui_fail "pychess did not open its window"
gui_loser_start "$engine" || gui_fail "the losing player did not start"

# Start Game on the welcome page: the engine gets a new game.
if [ "$protocol" = xboard ]; then new_game='^new$'; else new_game='^ucinewgame$'; fi
gui_pychess_start_game "gui_to_engine | grep -q '$new_game'" || gui_fail "Start Game started no game"
gui_wait "gui_find_board '$GUI_PYCHESS_LIGHT' '$GUI_PYCHESS_DARK'" 30 || gui_fail "no board after Start Game"

if [ "$protocol" = xboard ]; then reply_line='^move '; else reply_line='^bestmove '; fi
engine_moves() { gui_from_engine | grep -c "$reply_line" || true; }
last_engine_move() {
  local line
  line=$(gui_from_engine | grep "$reply_line" | tail -1 | cut -d' ' -f2)
  if [ "$protocol" = xboard ]; then gui_xboard_to_coordinates "$line" b; else echo "$line"; fi
}
check_faults() {
  if gui_from_engine | grep -i -E '^(illegal move|error)'; then
    gui_fail "the engine refused a move of pychess"
  fi
}

# The game: the user's move, then Kerto's, until one side has no move.
moves=""
replies=0
for ((n = 1; n <= 100; n++)); do
  check_faults
  move=$(gui_user_move "$moves")
  [ -n "$move" ] || break
  gui_play_move "$move" || gui_fail "pychess did not take the move $move (move $n)"
  moves="${moves:+$moves }$move"
  [ -n "$(gui_loser_rank "$moves")" ] || break  # the user's move ended the game
  replies=$((replies + 1))
  gui_wait '[ "$(engine_moves)" -ge "$replies" ]' 60 || gui_fail "Kerto did not answer move $n"
  moves="$moves $(last_engine_move)"
done
[ -z "$(gui_loser_rank "$moves")" ] || gui_fail "the game did not end in 100 moves"

# Game / Quit: pychess saves the finished game as it closes it.
sleep 1
gui_screenshot "$GUI_OUT/final.png"
pgn="$GUI_OUT/games/game.pgn"
gui_pychess_quit
gui_wait '[ -s "$pgn" ]' 20 || gui_fail "pychess saved no game"
cp "$pgn" "$GUI_OUT/game.pgn"

check_faults
gui_check_pgn "$GUI_OUT/game.pgn" "$engine"
gui_check_opening "$GUI_OUT/game.pgn"
[ $((PGN_PLIES / 2)) -eq "$replies" ] || gui_fail "the PGN has $PGN_PLIES plies, but Kerto made $replies moves"
echo "$GUI_NAME: a game of $PGN_PLIES plies ended $PGN_RESULT, every move legal; PGN in $GUI_OUT/game.pgn"
