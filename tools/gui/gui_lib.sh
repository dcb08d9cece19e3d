# Shared by the scripts that play Kerto in real chess GUIs under Xvfb
# (sourced, not run): the engine behind a wrapper that keeps its protocol
# trace, the board found on a screenshot and moves clicked on it, the
# moves of a player who wants to lose (so that games end soon), and the
# check of the game the GUI saved.
#
# Needs xdotool and ImageMagick (import, convert); the scripts check for
# them with gui_require and the GUI itself.

# The options of the game and analysis scripts: -e engine, -p protocol
# (uci or xboard), -o output directory. $1 and $2 are the defaults of the
# protocol and the directory, $3 the last line of the script's usage
# comment; the rest are the script's arguments. Sets engine, protocol, out.
gui_read_options() {
  local usage_end=$3 opt OPTIND=1
  protocol=$1
  out=$2
  engine="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/kerto"
  shift 3
  while getopts "e:p:o:" opt; do
    case $opt in
      e) engine=$OPTARG ;;
      p) protocol=$OPTARG ;;
      o) out=$OPTARG ;;
      *) sed -n "2,${usage_end}p" "$0"; exit 2 ;;
    esac
  done
  case $protocol in xboard | uci) ;; *) echo "$(basename "$0" .sh): -p is uci or xboard" >&2; exit 2 ;; esac
}

# On the script's own display: the engine's absolute path (exit 2 if there
# is none), and the output directory $1 made and emptied of an earlier
# run's files. Sets GUI_OUT.
gui_prepare_output() {
  engine=$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")
  [ -x "$engine" ] || { echo "$GUI_NAME: no engine at $engine" >&2; exit 2; }
  mkdir -p "$1"
  GUI_OUT=$(cd "$1" && pwd)
  rm -rf "${GUI_OUT:?}"/{home,bin,kerto-dir,games} "$GUI_OUT"/*.log "$GUI_OUT"/*.png "$GUI_OUT"/*.pgn \
    "$GUI_OUT/engine.pids"
}

# The trace of the engine's protocol: the lines it got and the lines it gave.
gui_to_engine() { cat "$GUI_OUT/to-engine.log" 2>/dev/null; }
gui_from_engine() { cat "$GUI_OUT/from-engine.log" 2>/dev/null; }

gui_fail() {
  echo "$GUI_NAME: $1" >&2
  gui_screenshot "$GUI_OUT/failed.png"
  exit 1
}

# Exits with status 2 (CTest's skip) when a program is missing.
gui_require() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$GUI_NAME: skipped: $tool is not installed" >&2; exit 2; }
  done
  convert -version 2>/dev/null | grep -q ImageMagick || { echo "$GUI_NAME: skipped: ImageMagick is not installed" >&2; exit 2; }
}

# Runs the rest of the calling script on a display of its own (xvfb-run),
# once; prints the run time. $1 is the variable that marks the second run.
gui_on_own_display() {
  local mark=$1
  shift
  [ -n "${!mark:-}" ] && return 0
  local started status=0 elapsed_ms
  started=$(date +%s%N)
  env "$mark=1" xvfb-run -a -s "-screen 0 1024x768x24" "$@" || status=$?
  elapsed_ms=$((($(date +%s%N) - started) / 1000000))
  echo "$GUI_NAME: run time $((elapsed_ms / 1000)).$((elapsed_ms % 1000 / 100)) s"
  exit "$status"
}

# Makes $GUI_OUT/bin/$2, a wrapper that starts the engine $1 in
# $GUI_OUT/kerto-dir and keeps what passes each way in to-engine.log and
# from-engine.log. GUIs look the engine up by that name in PATH. Each
# wrapper's process id goes to engine.pids, for gui_end_engines.
gui_engine_wrapper() {
  local engine=$1 name=$2
  mkdir -p "$GUI_OUT/bin" "$GUI_OUT/kerto-dir"
  cat >"$GUI_OUT/bin/$name" <<EOF
#!/bin/sh
echo \$\$ >>"$GUI_OUT/engine.pids"
cd "$GUI_OUT/kerto-dir" || exit 126
tee -a "$GUI_OUT/to-engine.log" | "$engine" "\$@" | tee -a "$GUI_OUT/from-engine.log"
EOF
  chmod +x "$GUI_OUT/bin/$name"
}

# Ends the engine wrappers the GUI started and left: pychess stops its
# engines (SIGSTOP) and may leave them so when it ends.
gui_end_engines() {
  local pid
  [ -f "$GUI_OUT/engine.pids" ] || return 0
  while read -r pid; do
    # Only while that process is still the wrapper: a number is reused.
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q -F "$GUI_OUT/bin/" || continue
    kill -CONT "$pid" 2>/dev/null || true
    kill -TERM "$pid" 2>/dev/null || true
  done <"$GUI_OUT/engine.pids"
}

gui_screenshot() { import -window root "$1" 2>/dev/null || true; }

# Waits up to $2 seconds until the command $1 (a shell text) succeeds.
gui_wait() {
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}

# Finds the board on the screen: the box of the pixels of the light and
# dark square colours ($1, $2), less specks of those colours elsewhere
# (an erosion by a 9 x 9 square, added back). Sets BOARD_X, BOARD_Y (its
# top left corner) and BOARD_SIZE (its side); White plays from the bottom.
gui_find_board() {
  local shot="$GUI_OUT/board.png" box
  gui_screenshot "$shot"
  box=$(convert "$shot" -fill "#FF00FF" -opaque "$1" -opaque "$2" -fill black +opaque "#FF00FF" \
    -fill white -opaque "#FF00FF" -morphology Erode Square:4 -format "%@" info: 2>/dev/null)
  [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  BOARD_SIZE=$((BASH_REMATCH[1] + 8))
  local height=$((BASH_REMATCH[2] + 8))
  BOARD_X=$((BASH_REMATCH[3] - 4))
  BOARD_Y=$((BASH_REMATCH[4] - 4))
  # A board is square and not tiny.
  [ "$BOARD_SIZE" -ge 128 ] && [ $((height - BOARD_SIZE)) -le 2 ] && [ $((BOARD_SIZE - height)) -le 2 ]
}

# Clicks the centre of a square ("e2").
gui_click_square() {
  local file=$(($(printf '%d' "'${1:0:1}") - 97)) rank=$((${1:1:1} - 1))
  xdotool mousemove $((BOARD_X + BOARD_SIZE * (2 * file + 1) / 16)) $((BOARD_Y + BOARD_SIZE * (15 - 2 * rank) / 16)) click 1
}

# Plays a move given in coordinates ("e2e4") by clicking its two squares.
gui_click_move() {
  gui_click_square "${1:0:2}"
  sleep 0.3
  gui_click_square "${1:2:2}"
}

# The opening both sides play first, with castling on both sides: Kerto
# plays Black's moves from a book of this line alone (in its working
# directory, where it replaces the book it carries), the user White's.
GUI_OPENING_LINE="1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O Nf6 5. d3 O-O 6. c3 d6"
GUI_OPENING_MOVES=(e2e4 g1f3 f1c4 e1g1 d2d3 c2c3)

# Builds that book with kerto-book, which the build puts beside the engine $1.
gui_opening_book() {
  local book_tool
  book_tool="$(dirname "$1")/kerto-book"
  [ -x "$book_tool" ] || gui_fail "no kerto-book beside the engine"
  printf '%s\n' "$GUI_OPENING_LINE" >"$GUI_OUT/opening.pgn"
  "$book_tool" --jobs 1 --depth 4 --max-loss 10 --min-score -10 -o "$GUI_OUT/kerto-dir/openings.bin" \
    "$GUI_OUT/opening.pgn" >"$GUI_OUT/book.log" 2>&1 || gui_fail "kerto-book failed (book.log)"
}

# The player who wants to lose: a second Kerto over UCI, whose MultiPV
# lines at depth 1 rank the moves; the worst is played. It gives its
# pieces away and walks into mates, so that games end in a few dozen moves.
gui_loser_start() {
  coproc LOSER { cd "$GUI_OUT/kerto-dir" && exec "$1"; }
  echo "uci" >&"${LOSER[1]}"
  echo "setoption name MultiPV value 64" >&"${LOSER[1]}"
  echo "setoption name OwnBook value false" >&"${LOSER[1]}"
  echo "isready" >&"${LOSER[1]}"
  local line
  while read -r -t 30 line <&"${LOSER[0]}"; do
    [ "$line" = "readyok" ] && return 0
  done
  return 1
}

gui_loser_stop() {
  [ -n "${LOSER_PID:-}" ] || return 0
  echo "quit" >&"${LOSER[1]}" 2>/dev/null || true
  wait "$LOSER_PID" 2>/dev/null || true
}

# The legal moves in the game of the coordinate moves $1 from the start
# position, worst first, one a line ("value move"); none when the side to
# move has none (the game is over). Promotions are left out: GUIs ask
# which piece.
gui_loser_rank() {
  echo "position startpos${1:+ moves $1}" >&"${LOSER[1]}"
  echo "go depth 1" >&"${LOSER[1]}"
  local line
  local -A value_of=()
  while read -r -t 30 line <&"${LOSER[0]}"; do
    case $line in
      bestmove*) break ;;
    esac
    [[ $line =~ ^info\ depth\ 1\ .*\ score\ (cp|mate)\ (-?[0-9]+)\ .*\ pv\ ([a-h][1-8][a-h][1-8])(\ |$) ]] || continue
    local kind=${BASH_REMATCH[1]} n=${BASH_REMATCH[2]} move=${BASH_REMATCH[3]}
    if [ "$kind" = cp ]; then
      value_of[$move]=$n
    elif [ "$n" -gt 0 ]; then
      value_of[$move]=$((100000 - n))
    else
      value_of[$move]=$((-100000 - n))
    fi
  done
  local m
  for m in "${!value_of[@]}"; do echo "${value_of[$m]} $m"; done | sort -n -k1,1 -k2,2
}

# The user's move in the game $1: the opening's while it is legal, then the
# worst; nothing when the game is over.
gui_user_move() {
  local ranked plies scripted
  ranked=$(gui_loser_rank "$1")
  plies=$(wc -w <<<"$1")
  if [ $((plies % 2)) -eq 0 ] && [ $((plies / 2)) -lt ${#GUI_OPENING_MOVES[@]} ]; then
    scripted=${GUI_OPENING_MOVES[$((plies / 2))]}
    if grep -q " $scripted\$" <<<"$ranked"; then
      echo "$scripted"
      return
    fi
  fi
  head -1 <<<"$ranked" | cut -d' ' -f2
}

# The coordinates of one of the engine's xboard moves ("Nb8-c6",
# "e7-e8Q+", "O-O") for the side $2 (w or b).
gui_xboard_to_coordinates() {
  local text=${1%%[+#]*} rank=1
  [ "$2" = b ] && rank=8
  case $text in
    O-O-O) echo "e${rank}c${rank}" ;;
    O-O) echo "e${rank}g${rank}" ;;
    *)
      text=${text#[KQRBN]}
      text=${text/-/}
      text=${text/x/}
      echo "${text:0:4}$(printf '%s' "${text:4:1}" | tr 'QRBN' 'qrbn')"
      ;;
  esac
}

# The moves of a PGN file in SAN, one a line: tags, comments, variations,
# move numbers, annotations and the result left out.
gui_pgn_moves() {
  sed -e '/^\[/d' "$1" | tr '\n' ' ' | sed -e 's/{[^}]*}//g' -e 's/([^)]*)//g' -e 's/\$[0-9]*//g' |
    tr ' ' '\n' | grep -v -E '^(1-0|0-1|1/2-1/2|\*)$' | sed -e 's/^[0-9]*\.*//' | grep -v '^$' || true
}

# Checks a finished game's PGN: a result, every move legal (replayed by
# Kerto in xboard's force mode, which refuses any other), and a decisive
# result that ends in a position without a legal move. Sets PGN_RESULT
# and PGN_PLIES.
gui_check_pgn() {
  local pgn=$1 engine=$2
  [ -s "$pgn" ] || gui_fail "no PGN at $pgn"
  PGN_RESULT=$(sed -n 's/^\[Result "\(.*\)"\]/\1/p' "$pgn" | tail -1)
  case $PGN_RESULT in
    1-0 | 0-1 | 1/2-1/2) ;;
    *) gui_fail "the game has no result in $pgn: '$PGN_RESULT'" ;;
  esac
  local moves replay
  moves=$(gui_pgn_moves "$pgn")
  PGN_PLIES=$(printf '%s\n' "$moves" | grep -c . || true)
  [ "$PGN_PLIES" -gt 0 ] || gui_fail "no moves in $pgn"
  replay=$( (printf 'xboard\nnew\nforce\n'; printf '%s\n' "$moves"; printf 'sd 1\ngo\nping 1\n'; sleep 2; printf 'quit\n') |
    (cd "$GUI_OUT/kerto-dir" && "$engine") 2>&1)
  if printf '%s\n' "$replay" | grep -E '^(Illegal move|Error)'; then
    gui_fail "the PGN holds a move that is not legal"
  fi
  if [ "$PGN_RESULT" != 1/2-1/2 ]; then
    printf '%s\n' "$replay" | grep -q '^game has ended\.' || gui_fail "the game is scored $PGN_RESULT, but the side to move has a legal move"
    printf '%s\n' "$moves" | tail -1 | grep -q '#$' || gui_fail "the last move of a decisive game is no mate"
  fi
}

# Checks that the game of the PGN $1 began with the opening line, castling
# on both sides: the user's move as the GUI sent it, Kerto's as its book
# gave it and the GUI took it.
gui_check_opening() {
  local expected played
  expected=$(tr ' ' '\n' <<<"$GUI_OPENING_LINE" | grep -v -E '^[0-9]+\.$' | tr '\n' ' ')
  played=$(gui_pgn_moves "$1" | head -"$(wc -w <<<"$expected")" | tr '\n' ' ')
  [ "$played" = "$expected" ] || gui_fail "the game did not begin with the opening: '$played'"
}

# Plays the user's move $1 by clicking it, up to three times, until the GUI
# has taken it: by default until it has passed it on to the engine (a line
# of the trace after the click names it), else until the count that the
# shell text $2 prints grows. False when it never does.
gui_play_move() {
  local before tries
  for tries in 1 2 3; do
    if [ -n "${2:-}" ]; then
      before=$(eval "$2")
      gui_click_move "$1"
      gui_wait "[ \"\$($2)\" -gt $before ]" 5 && return 0
    else
      before=$(gui_to_engine | wc -l)
      gui_click_move "$1"
      gui_wait "gui_to_engine | tail -n +$((before + 1)) | grep -q -E '(^| )$1( |\$)'" 5 && return 0
    fi
  done
  return 1
}

# --- pychess -------------------------------------------------------------------

# Its board in plain colours, so that gui_find_board finds it.
GUI_PYCHESS_LIGHT="#F0D9B5"
GUI_PYCHESS_DARK="#B58863"

# A scratch home for pychess: its config (no tips, no sounds, no animation,
# no moves from pychess's own book for the engine,
# the plain board, finished games saved to $2/game.pgn, queens promoted
# without asking) and engines.json with Kerto alone, over the protocol $1,
# through the wrapper. pychess checks the engine at its start. Sets
# GUI_KERTO_MD5, by which pychess names the engine in its config.
gui_pychess_home() {
  mkdir -p "$GUI_OUT/home/.config/pychess"
  GUI_KERTO_MD5=$(md5sum "$GUI_OUT/bin/kerto-gui" | cut -d' ' -f1)
  cat >"$GUI_OUT/home/.config/pychess/engines.json" <<EOF2
[
 {
  "name": "Kerto",
  "command": "$GUI_OUT/bin/kerto-gui",
  "protocol": "$1",
  "recheck": true,
  "country": "fi",
  "comment": "",
  "level": 10
 }
]
EOF2
  cat >"$GUI_OUT/home/.config/pychess/config" <<EOF2
[General]
show_tip_at_startup = False
dont_show_externals_at_startup = True
usesounds = False
autosave = True
autosavepath = $2
autosaveformat = game
saveowngames = True
noanimation = True
fullanimation = False
moveanimation = False
autopromote = True
board_style = 0
board_frame = 0
showcords = False
drawgrid = False
lightcolour = $GUI_PYCHESS_LIGHT
darkcolour = $GUI_PYCHESS_DARK
opening_check = False
book_depth_max = 0
endgame_check = False
online_egtb_check = False
EOF2
}

# Starts pychess ($@: a file to open) with that home; sets gui_pid. Its log,
# with every line to and from the engines, is in home/.local/share/pychess.
# The engines of /usr/games stay off its PATH: pychess would check each
# one it knows by name at its start.
gui_start_pychess() {
  local pychess
  pychess=$(command -v pychess)
  HOME="$GUI_OUT/home" XDG_CONFIG_HOME="$GUI_OUT/home/.config" XDG_DATA_HOME="$GUI_OUT/home/.local/share" \
    XDG_CACHE_HOME="$GUI_OUT/home/.cache" NO_AT_BRIDGE=1 DBUS_SESSION_BUS_ADDRESS=disabled: \
    PATH="$GUI_OUT/bin:/usr/bin:/bin" \
    "$pychess" --no-version-check --log-debug "$@" >"$GUI_OUT/pychess.out" 2>&1 &
  gui_pid=$!
}

gui_pychess_log() { cat "$GUI_OUT"/home/.local/share/pychess/*.log 2>/dev/null; }

# Waits for pychess's main window, and for its check of the engine to end.
gui_wait_pychess_window() {
  gui_wait 'xdotool search --name " - PyChess$" >/dev/null 2>&1' 60 || return 1
  # pychess writes engines.json anew, with the engine's checksum, once it
  # has checked every engine.
  gui_wait 'grep -q "\"md5\"" "$GUI_OUT/home/.config/pychess/engines.json"' 60 || return 1
  sleep 1
}


# Game / Quit (Ctrl+Q); waits a while for pychess to end. (pychess 1.0.3
# on Python 3.11 saves the game, then stops with a TypeError in ending a
# UCI engine and stays open; the caller's cleanup ends it.)
gui_pychess_quit() {
  local window
  window=$(xdotool search --name " - PyChess$" | tail -1)
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key ctrl+q
  gui_wait '! kill -0 "$gui_pid" 2>/dev/null' 5 || true
}

# Start Game on pychess's welcome page (Alt+S, the button's mnemonic),
# again while the shell text $1 does not hold within 5 seconds (pychess may
# still be closing its engine check).
gui_pychess_start_game() {
  local try window
  window=$(xdotool search --name " - PyChess$" | tail -1)
  for try in 1 2 3; do
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key alt+s
    gui_wait "$1" 5 && return 0
  done
  return 1
}

# Closes (Escape) the windows pychess shows besides its main window: the
# message dialogs of engine errors. pychess stops an xboard analysis with
# "exit" and "setboard" of an empty board, and takes the answer to that for
# an error unless it names the board, as Kerto's does. Counts them in
# GUI_DIALOGS.
GUI_DIALOGS=0
gui_pychess_close_dialogs() {
  local window
  for window in $(xdotool search --onlyvisible --pid "$gui_pid" 2>/dev/null); do
    [[ $(xdotool getwindowname "$window" 2>/dev/null) == *" - PyChess" ]] && continue
    xdotool windowfocus --sync "$window" 2>/dev/null || continue
    xdotool key Escape
    GUI_DIALOGS=$((GUI_DIALOGS + 1))
  done
}
