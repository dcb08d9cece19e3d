#!/usr/bin/env bash
# Plays a game against Kerto in gnome-chess under Xvfb, over xboard (CECP)
# or UCI, to its end: the user's moves are clicked on the board, Kerto plays
# Black. An opening in which both sides castle comes first (Kerto plays it
# from a book of that line), then the user plays to lose, so that the game
# ends soon. gnome-chess never sends "new" and reads castling only as O-O.
# At the end the game is saved as PGN from gnome-chess's own dialog. Fails
# unless the PGN has a result, began with the opening, every move in it is
# legal (replayed by Kerto) and a decisive game ends in mate, gnome-chess's
# log shows no desync or confused engine, and the engine refused no move. Keeps the PGN, the logs,
# the protocol trace and a screenshot in the output directory, and prints
# the run time.
#
#   tools/gui/gnome_chess_game.sh [-e engine] [-p xboard|uci] [-o dir]
#
#   -e  the Kerto binary (default: build/kerto of this repository)
#   -p  the protocol (default xboard)
#   -o  output directory (default gnome-chess-out)
#
# Needs gnome-chess, xvfb-run, xauth, xdotool and ImageMagick (Debian:
# gnome-chess xvfb xauth xdotool imagemagick); exits with status 2
# (skipped) where one is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tools/gui/gui_lib.sh
. "$here/tools/gui/gui_lib.sh"
gui_read_options xboard gnome-chess-out 22 "$@"

export PATH="/usr/games:$PATH"
GUI_NAME="gnome-chess ($protocol)"
gui_require gnome-chess xvfb-run xauth xdotool import
gui_on_own_display KERTO_GUI_DISPLAY "$0" -e "$engine" -p "$protocol" -o "$out"

gui_prepare_output "$out"
mkdir -p "$GUI_OUT/home/.config/gnome-chess" "$GUI_OUT/home/.config/glib-2.0/settings"
gui_engine_wrapper "$engine" kerto-gui
gui_opening_book "$engine"

# The engine, as gnome-chess's engines.conf names one: the level "easy"
# searches 6 plies. No delay before the engine's moves.
if [ "$protocol" = xboard ]; then
  profile="protocol=cecp
option-easy-0=sd 6"
else
  profile="protocol=uci
uci-go-option-easy-0=depth 6"
fi
cat >"$GUI_OUT/home/.config/gnome-chess/engines.conf" <<EOF
[Kerto]
$profile
binary=kerto-gui
delay-before-move=0
EOF
# gnome-chess's settings through GSettings' keyfile backend: the user plays
# White against Kerto at "easy", without a clock.
cat >"$GUI_OUT/home/.config/glib-2.0/settings/keyfile" <<EOF
[org/gnome/Chess]
opponent='Kerto'
difficulty='easy'
play-as='white'
duration=0
show-move-hints=false
EOF

HOME="$GUI_OUT/home" XDG_CONFIG_HOME="$GUI_OUT/home/.config" XDG_DATA_HOME="$GUI_OUT/home/.local/share" \
  XDG_CACHE_HOME="$GUI_OUT/home/.cache" GSETTINGS_BACKEND=keyfile PATH="$GUI_OUT/bin:$PATH" \
  G_MESSAGES_DEBUG=all NO_AT_BRIDGE=1 GTK_A11Y=none DBUS_SESSION_BUS_ADDRESS=disabled: \
  gnome-chess >"$GUI_OUT/gnome-chess.log" 2>&1 &
gui_pid=$!
cleanup() {
  kill "$gui_pid" 2>/dev/null || true
  gui_loser_stop
  gui_end_engines
}
trap cleanup EXIT

if [ "$protocol" = xboard ]; then first=xboard; else first=uci; fi
gui_wait "gui_to_engine | grep -q -x '$first'" 30 || gui_fail "gnome-chess did not start the engine"
gui_wait 'gui_find_board "#EEEEEC" "#BABDB6"' 30 || gui_fail "no board on the screen"
gui_loser_start "$engine" || gui_fail "the losing player did not start"

# Whether gnome-chess has passed the game $1 (coordinate moves) on to the
# engine: xboard gets the last move alone, UCI the whole game.
passed_on() {
  if [ "$protocol" = xboard ]; then
    [ "$(gui_to_engine | grep -c -x "${1##* }")" -gt "$2" ]
  else
    gui_to_engine | grep -q -x "position startpos moves $1"
  fi
}
engine_moves() {
  if [ "$protocol" = xboard ]; then
    gui_from_engine | grep -c '^move ' || true
  else
    gui_from_engine | grep -c '^bestmove ' || true
  fi
}
last_engine_move() {
  if [ "$protocol" = xboard ]; then
    gui_xboard_to_coordinates "$(gui_from_engine | grep '^move ' | tail -1 | cut -d' ' -f2)" b
  else
    gui_from_engine | grep '^bestmove ' | tail -1 | cut -d' ' -f2
  fi
}

# Fails at the first fault either side reports: gnome-chess a desync or a
# confused engine, the engine a move it refuses.
check_faults() {
  if gui_from_engine | grep -i -E '^(illegal move|error)'; then
    gui_fail "the engine refused a move of gnome-chess"
  fi
  if grep -i -E 'illegal|desync|confused|did not move' "$GUI_OUT/gnome-chess.log"; then
    gui_fail "gnome-chess found fault with the engine"
  fi
}

# The game: the user's move, then Kerto's, until one side has no move.
moves=""
replies=0
for ((n = 1; n <= 100; n++)); do
  check_faults
  move=$(gui_user_move "$moves")
  [ -n "$move" ] || break
  game="${moves:+$moves }$move"
  sent=$(gui_to_engine | grep -c -x "$move" || true)
  tries=0
  until passed_on "$game" "$sent"; do
    [ $tries -ge 3 ] && gui_fail "gnome-chess did not take the move $move (move $n)"
    gui_click_move "$move"
    tries=$((tries + 1))
    gui_wait "passed_on '$game' '$sent'" 5 || true
  done
  moves=$game
  [ -n "$(gui_loser_rank "$moves")" ] || break  # the user's move ended the game
  replies=$((replies + 1))
  gui_wait '[ "$(engine_moves)" -ge "$replies" ]' 60 || gui_fail "Kerto did not answer move $n"
  moves="$moves $(last_engine_move)"
done
[ -z "$(gui_loser_rank "$moves")" ] || gui_fail "the game did not end in 100 moves"
sleep 1
gui_screenshot "$GUI_OUT/final.png"

# Game / Save: the dialog takes a full path as the file name.
pgn="$GUI_OUT/game.pgn"
xdotool key ctrl+s
sleep 1.5
xdotool key ctrl+a
xdotool type --delay 20 "$pgn"
xdotool key Return
gui_wait '[ -s "$pgn" ]' 10 || gui_fail "gnome-chess saved no PGN"
xdotool key ctrl+q
gui_wait '! kill -0 $gui_pid 2>/dev/null' 10 || true

# The checks.
check_faults
gui_check_pgn "$pgn" "$engine"
gui_check_opening "$pgn"
[ $((PGN_PLIES / 2)) -eq "$replies" ] || gui_fail "the PGN has $PGN_PLIES plies, but Kerto made $replies moves"
echo "$GUI_NAME: a game of $PGN_PLIES plies ended $PGN_RESULT, every move legal; PGN in $pgn"
