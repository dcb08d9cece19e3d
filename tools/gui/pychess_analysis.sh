#!/usr/bin/env bash
# Kerto as pychess's analysis engine (the hint panel), over UCI or xboard,
# under Xvfb: a game of two players at the board starts from pychess's
# welcome page, and Kerto analyses its start position, a book position;
# then moves of the opening (all in the book) are clicked on the board,
# and at each new position pychess stops the analysis and starts it again
# at once. Fails unless Kerto sends its lines (UCI "info depth N ... pv",
# xboard thinking lines) for the book position and for every position
# after it, pychess's log shows it received them, and every UCI bestmove
# that answers a stop follows a completed depth of 1 or more, with no
# depth 0 line, and pychess shows no error dialog of the engine. Keeps
# pychess's log, the protocol trace and a screenshot of the hint panel in
# the output directory, and prints the run time.
#
#   tools/gui/pychess_analysis.sh [-e engine] [-p uci|xboard] [-o dir]
#
#   -e  the Kerto binary (default: build/kerto of this repository)
#   -p  the protocol (default uci)
#   -o  output directory (default pychess-analysis-out)
#
# Needs pychess, xvfb-run, xauth, xdotool and ImageMagick (Debian: pychess
# xvfb xauth xdotool imagemagick); exits with status 2 (skipped) where one
# is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tools/gui/gui_lib.sh
. "$here/tools/gui/gui_lib.sh"
gui_read_options uci pychess-analysis-out 22 "$@"

export PATH="/usr/games:$PATH"
GUI_NAME="pychess analysis ($protocol)"
gui_require pychess xvfb-run xauth xdotool import
gui_on_own_display KERTO_GUI_DISPLAY "$0" -e "$engine" -p "$protocol" -o "$out"

gui_prepare_output "$out"
# The book the engine carries: these positions are in it.
gui_engine_wrapper "$engine" kerto-gui
gui_pychess_home "$protocol" "$GUI_OUT/games"
mkdir -p "$GUI_OUT/games"
cat >>"$GUI_OUT/home/.config/pychess/config" <<EOF
newgametasker_playercombo = 0
analyzer_check = True
ana_combobox = $GUI_KERTO_MD5
inv_analyzer_check = False
hint_mode = True
EOF
gui_start_pychess
cleanup() {
  kill "$gui_pid" 2>/dev/null || true
  gui_end_engines
}
trap cleanup EXIT
gui_wait_pychess_window || gui_fail "pychess did not open its window"
# A game of two players at the board from the welcome page: the start
# position, where the hint panel's engine is started.
gui_pychess_start_game "gui_find_board '$GUI_PYCHESS_LIGHT' '$GUI_PYCHESS_DARK'" || gui_fail "Start Game started no game"

# The lines of the engine since line $1 of its output: UCI info lines with
# a variation, or xboard thinking lines.
if [ "$protocol" = uci ]; then
  start_line='^go (infinite|movetime [0-9]+)$'
  analysis_line='^info depth [0-9]+ .* pv [a-h][1-8]'
else
  start_line='^analyze$'
  analysis_line='^ *[0-9]+ +-?[0-9]+ +[0-9]+ +[0-9]+ +[^ ]'
fi
lines_since() { gui_from_engine | tail -n +$(($1 + 1)) | grep -c -E "$analysis_line" || true; }

# Waits for the analysis of a new position: its start after line $1 of the
# trace, and four analysis lines after line $2 of the engine's output.
await_analysis() {
  gui_wait "gui_to_engine | tail -n +$(($1 + 1)) | grep -q -E '$start_line'" 15 || gui_fail "pychess started no analysis ($3)"
  gui_wait "[ \$(lines_since $2) -ge 4 ]" 30 || gui_fail "Kerto sent no analysis lines ($3)"
}

await_analysis 0 0 "the start position"
gui_screenshot "$GUI_OUT/book-position.png"
positions=1
for move in e2e4 e7e5 g1f3 b8c6 f1c4; do
  sleep 0.5
  gui_pychess_close_dialogs
  before=$(gui_to_engine | wc -l)
  output_before=$(gui_from_engine | wc -l)
  # The analysis gets each position as a FEN: pychess's log tells the move.
  gui_play_move "$move" "gui_pychess_log | grep -c 'applying move=$move'" || gui_fail "pychess did not take the move $move"
  await_analysis "$before" "$output_before" "after $move"
  positions=$((positions + 1))
done
gui_screenshot "$GUI_OUT/final.png"

# pychess received the lines: its log has them from the engine.
received=$(gui_pychess_log | grep -c -E "DEBUG: ${analysis_line#^}" || true)
[ "$received" -ge $((4 * positions)) ] || gui_fail "pychess's log shows only $received analysis lines"
if gui_from_engine | grep -i -E '^(illegal move|error)'; then gui_fail "the engine refused a move of pychess"; fi
if [ "$protocol" = uci ]; then
  gui_from_engine | grep -q '^info depth 0' && gui_fail "a depth 0 line"
  # Every bestmove (each answers a stop) follows a line of depth 1 or more.
  awk '/^info depth [1-9]/ { seen = 1 } /^bestmove/ { if (!seen) bad = 1; seen = 0 } END { exit bad }' \
    "$GUI_OUT/from-engine.log" || gui_fail "a bestmove without a completed depth before it"
fi
gui_pychess_close_dialogs
[ "$GUI_DIALOGS" -eq 0 ] || gui_fail "pychess showed $GUI_DIALOGS error dialogs of the engine"
echo "$GUI_NAME: $positions positions analysed from a book position on, $received lines in pychess's log"
