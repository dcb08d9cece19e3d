#!/usr/bin/env python3
"""Kerto against another engine through a headless xboard, one xboard per game.

Run through tools/match/match.sh; `tools/match/match.sh -h` lists the options.

Each game gets a fresh xboard under a watchdog. The watchdog ends a game's
xboard when its debug log stays silent for longer than the control's
longest think plus a margin, and the debug log then tells which engine
owed an answer. Each engine runs through a wrapper that records how its
process ended.

  - A fault of Kerto (illegal move, time loss, crash, death, stall, a move
    of xboard refused) fails the match at once.
  - A fault of the opponent (death, crash, stall, illegal move, a flag
    while silent) or of xboard (a stall with no engine to move, a game
    without a result) replays the game once with a fresh xboard; when it
    fails again the game is left out and reported.
  - The match fails when fewer than half its games finish.
"""
import argparse
import math
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import time

KERTO, OPPONENT = "Kerto", "opponent"
# Exit statuses of an engine ended by the protocol or by xboard (quit, or
# HUP, KILL, TERM as 128 + signal).
CLEAN_EXITS = {0, 129, 137, 143}
EXIT_MARK = "# match: engine exited with status"
DEBUG_LINE = re.compile(r"^(\d+) ([<>])(first|second)\s*: ?(.*)$")
# A move to an engine without the usermove feature (with it, xboard logs
# "usermove" and the move as two log entries on one line).
COORDINATE_MOVE = re.compile(r"^[a-h][1-8][a-h][1-8][qrbnk]?$")
PROGRAM_ERROR = re.compile(r"(first|second) chess program", re.I)


def parse_args(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(
        prog="tools/match/match.sh",
        description="Kerto against an xboard or UCI engine through a headless xboard, "
        "one xboard per game under a watchdog. Prints games, score and an Elo estimate.")
    p.add_argument("-e", dest="engine", default=os.path.join(here, "..", "..", "build", "kerto"),
                   help="the Kerto binary, with arguments if any (default: build/kerto of this repository)")
    who = p.add_mutually_exclusive_group()
    who.add_argument("-x", dest="xboard_cmd",
                     help='opponent: an xboard engine command, e.g. "phalanx -l-", "hoichess -x", '
                     '"fairymax" (default: phalanx -l-)')
    who.add_argument("-u", dest="uci_cmd",
                     help='opponent: a UCI engine command, run through polyglot, e.g. "toga2", '
                     '"gnuchess -u" (its xboard mode stalls over pipes), "stockfish"')
    p.add_argument("-U", dest="uci_options", action="append", default=[], metavar="NAME=VALUE",
                   help="UCI option for a -u opponent (repeatable), e.g. -U Threads=1")
    p.add_argument("-d", dest="opponent_dir", help="the opponent's working directory")
    p.add_argument("-g", dest="games", type=int, default=2, help="number of games (default 2)")
    p.add_argument("-t", dest="tc", default="1", help="base time as xboard's -tc: minutes[:seconds] (default 1)")
    p.add_argument("-m", dest="mps", type=int, default=0, help="moves per control (default 0: whole game)")
    p.add_argument("-i", dest="inc", type=float, default=0, help="increment in seconds (default 0)")
    p.add_argument("-V", dest="variant", help="xboard variant of every game, e.g. fischerandom (with -b "
                   "holding its start positions)")
    p.add_argument("-s", dest="st", help="time per move instead of -t/-m/-i, as xboard's -st: "
                   "minutes[:seconds] (0:01 is one second)")
    p.add_argument("-p", dest="ponder", action="store_true", help="let both engines ponder")
    p.add_argument("-b", dest="openings", help="opening positions: an EPD or FEN file, one a line; "
                   "each is played twice, Kerto White first, then Black")
    p.add_argument("-B", dest="first_opening", type=int, default=1,
                   help="number of the position in the opening file to start from (default 1)")
    p.add_argument("-a", dest="draw_moves", type=int, default=0,
                   help="adjudicate a draw after this many moves (xboard's -adjudicateDrawMoves; "
                   "default 0: never), to bound the length of a game")
    p.add_argument("-w", dest="margin", type=float, default=30,
                   help="watchdog margin in seconds past the longest think (default 30)")
    p.add_argument("-o", dest="out", default="match-out", help="output directory (default match-out)")
    args = p.parse_args(argv)
    if args.games < 1:
        p.error("-g needs at least one game")
    if not args.xboard_cmd and not args.uci_cmd:
        args.xboard_cmd = "phalanx -l-"
    return args


def minutes(text):
    """xboard's minutes[:seconds] in seconds."""
    if ":" in text:
        m, s = text.split(":", 1)
        return float(m or 0) * 60 + float(s or 0)
    return float(text) * 60


def think_limits(args):
    """(longest think, longest game) in seconds for the time control."""
    if args.st:
        per_move = minutes(args.st)
        side = 250 * per_move
    else:
        base = minutes(args.tc)
        per_move = base + args.inc
        periods = math.ceil(250 / args.mps) if args.mps else 1
        side = base * periods + 250 * args.inc
    return per_move, 2 * side + 120


# --- Setup -------------------------------------------------------------------

def write_wrapper(path, directory, command, role):
    """xboard splits engine commands at blanks: a wrapper gives the working
    directory, keeps the engine's stderr and records how the process ended,
    in a file and as a comment line in xboard's debug log (ordered against
    the quit that xboard sent)."""
    name = "kerto" if role == KERTO else "opponent"
    script = f"""#!/bin/sh
cd {shlex.quote(directory)} || exit 126
{command} 2>>"$MATCH_GAME_DIR/{name}-stderr.txt"
status=$?
echo "$status" >>"$MATCH_GAME_DIR/{name}-exits.txt"
echo "{EXIT_MARK} $status"
exit $status
"""
    with open(path, "w") as f:
        f.write(script)
    os.chmod(path, 0o755)


def read_openings(path, first):
    fens = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            fields = line.replace(";", " ").split()
            if len(fields) >= 4 and fields[0].count("/") == 7:
                fens.append(" ".join(fields[:4]) + " 0 1")
    if not fens:
        sys.exit(f"match: no positions in {path}")
    start = max(first, 1) - 1
    return fens[start:] + fens[:start]


class Display:
    """One Xvfb for the whole match; it picks a free display itself."""

    def __init__(self, log_path):
        read_end, write_end = os.pipe()
        self.log = open(log_path, "w")
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "640x480x24"],
            pass_fds=[write_end], stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
            start_new_session=True)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            self.stop()
            sys.exit(f"match: Xvfb did not start (see {log_path})")
        self.name = ":" + number.decode().strip()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except (ProcessLookupError, PermissionError):
        return False


def end_group(pgid, grace):
    """Ends what is left of a game's process group (engines that did not
    quit, a hung xboard): lets it finish for `grace` seconds, then TERM, then KILL."""
    deadline = time.monotonic() + grace
    while group_alive(pgid) and time.monotonic() < deadline:
        time.sleep(0.1)
    for sig, wait in ((signal.SIGTERM, 2.0), (signal.SIGKILL, 2.0)):
        if not group_alive(pgid):
            return
        try:
            os.killpg(pgid, sig)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + wait
        while group_alive(pgid) and time.monotonic() < deadline:
            time.sleep(0.05)


# --- One game ----------------------------------------------------------------

class Game:
    def __init__(self, number, attempt, kerto_white, fen, gdir):
        self.number, self.attempt, self.kerto_white, self.fen, self.dir = number, attempt, kerto_white, fen, gdir
        self.roles = {"first": KERTO, "second": OPPONENT} if kerto_white else {"first": OPPONENT, "second": KERTO}
        self.stalled = None      # None, "silence" or "too long"
        self.seconds = 0.0
        self.result = "*"
        self.ending = ""
        self.pgn = ""
        self.kind = "ok"         # "ok", KERTO (Kerto's fault) or OPPONENT (opponent's or xboard's)
        self.reason = ""

    def path(self, name):
        return os.path.join(self.dir, name)


def play(args, setup, game, display):
    os.makedirs(game.dir, exist_ok=True)
    first, second = ("kerto", "opponent") if game.kerto_white else ("opponent", "kerto")
    cmd = ["xboard", "-noGUI",
           "-fcp", setup[first]["wrapper"], "-fd", setup[first]["dir"],
           "-scp", setup[second]["wrapper"], "-sd", setup[second]["dir"],
           "-mg", "1", *setup["clock"], "-ponder" if args.ponder else "-xponder",
           "-sgf", game.path("game.pgn"), "-xexit", "-matchPause", "500",
           "-saveSettingsOnExit", "false", "-soundProgram", "", "-autoflag",
           "-debug", "-nameOfDebugFile", game.path("debug.txt")]
    if args.draw_moves:
        cmd += ["-adjudicateDrawMoves", str(args.draw_moves)]
    if args.variant:
        cmd += ["-variant", args.variant]
    if game.fen:
        with open(game.path("opening.fen"), "w") as f:
            f.write(game.fen + "\n")
        cmd += ["-lpf", game.path("opening.fen"), "-lpi", "1"]
    env = dict(os.environ, DISPLAY=display.name, HOME=setup["home"], MATCH_GAME_DIR=game.dir)
    longest_think, longest_game = setup["limits"]
    stall_limit = longest_think + args.margin
    started = time.monotonic()
    with open(game.path("xboard.log"), "w") as log:
        proc = subprocess.Popen(cmd, cwd=game.dir, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, start_new_session=True)
        last_size, last_change = -1, started
        interrupted = True
        try:
            while True:
                try:
                    proc.wait(timeout=0.5)
                    break
                except subprocess.TimeoutExpired:
                    pass
                now = time.monotonic()
                try:
                    size = os.path.getsize(game.path("debug.txt"))
                except OSError:
                    size = 0
                if size != last_size:
                    last_size, last_change = size, now
                if now - last_change > stall_limit:
                    game.stalled = f"silence for {now - last_change:.0f} s"
                    break
                if now - started > longest_game:
                    game.stalled = f"game still running after {now - started:.0f} s"
                    break
            interrupted = False
        finally:
            # Engines get a few seconds to finish quitting (and to report a
            # fault at exit); a stalled or interrupted game ends at once.
            end_group(proc.pid, 0 if game.stalled or interrupted else 3)
            proc.wait()
    game.seconds = time.monotonic() - started
    judge(game)


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def read_exits(path):
    return [int(x) for x in read(path).split() if x.lstrip("-").isdigit()]


def judge(game):
    """Sets game.kind and game.reason from the PGN, the debug log, xboard's
    messages and the engines' exit records."""
    text = read(game.path("game.pgn"))
    game.pgn = text.strip()
    tags = dict(re.findall(r'^\[(\w+) "(.*)"\]$', text, re.M))
    body = re.sub(r"^\[.*\]$", "", text, flags=re.M).strip()
    ending = re.findall(r"\{([^{}]*)\}\s*(?:1-0|0-1|1/2-1/2|\*)\s*$", body)
    game.result = tags.get("Result", "*")
    game.ending = ending[0] if ending else ""
    if not text:
        # xboard writes no PGN for a game without a move; the result it
        # sent to the engines is in the debug log.
        sent = re.findall(r"^\d+ >(?:first|second)\s*: result (1-0|0-1|1/2-1/2) \{(.*)\}$",
                          read(game.path("debug.txt")), re.M)
        if sent:
            game.result, game.ending = sent[-1]
    lowered = game.ending.lower()
    kerto_lost = game.result == ("0-1" if game.kerto_white else "1-0")
    opponent_lost = game.result == ("1-0" if game.kerto_white else "0-1")

    faults = {KERTO: [], OPPONENT: []}

    # The debug log: who owed an answer, who refused a move, who exited
    # before xboard told it to quit.
    owing, pinged, forced, quit_sent, sent_moves = {}, {}, {}, {}, {}
    asked_at, last_output = {}, {}
    for n, line in enumerate(read(game.path("debug.txt")).splitlines()):
        m = DEBUG_LINE.match(line)
        if not m:
            continue
        role = game.roles[m.group(3)]
        words = m.group(4).split()
        word = words[0] if words else ""
        if m.group(2) == ">":
            if word == "force":
                forced[role] = True
                owing.pop(role, None)
            elif word in ("go", "playother"):
                forced[role] = False
                owing[role], asked_at[role] = True, n
            elif word == "new":
                forced[role] = False
                owing.pop(role, None)
            elif word in ("result", "quit"):
                owing.pop(role, None)
                quit_sent[role] = quit_sent.get(role, False) or word == "quit"
            elif word == "ping" and len(words) > 1:
                pinged[role] = words[1]
            elif word == "Illegal":
                faults[role].append(f"xboard refused its move: {m.group(4)}")
            elif word == "usermove" or COORDINATE_MOVE.match(m.group(4)):
                sent_moves.setdefault(role, set()).add(words[-1])
                if not forced.get(role, False):
                    owing[role], asked_at[role] = True, n
        else:
            last_output[role] = n
            if word == "move":
                owing.pop(role, None)
            elif word == "pong" and pinged.get(role) == (words[1] if len(words) > 1 else None):
                pinged.pop(role, None)
            elif m.group(4).lower().startswith("illegal move") and words[-1] in sent_moves.get(role, ()):
                # (Engines also say "Illegal move" to commands they do not know.)
                faults[role].append(f"it refused a move of xboard: {m.group(4)}")
            elif m.group(4).startswith(EXIT_MARK):
                status = words[-1]
                if not quit_sent.get(role):
                    faults[role].append(f"its process ended during the game (status {status})")
                quit_sent[role] = False  # a new process may follow
                owing.pop(role, None)
                pinged.pop(role, None)

    for role, name in ((KERTO, "kerto"), (OPPONENT, "opponent")):
        for status in read_exits(game.path(f"{name}-exits.txt")):
            if status not in CLEAN_EXITS:
                faults[role].append(f"its process exited with status {status}")

    # xboard's own words about an engine's process.
    for line in (read(game.path("xboard.log")) + "\n" + game.ending).splitlines():
        m = PROGRAM_ERROR.search(line)
        if m:
            message = re.sub(r"^xboard:\s*", "", line.strip())
            faults[game.roles[m.group(1).lower()]].append("xboard: " + message.split(": Broken pipe")[0])

    if ("invalid move" in lowered or "illegal" in lowered) and (kerto_lost or opponent_lost):
        faults[KERTO if kerto_lost else OPPONENT].append(f"it made an illegal move: {game.ending}")
    if "on time" in lowered or "time forfeit" in lowered:
        if kerto_lost:
            faults[KERTO].append(f"it lost on time: {game.ending}")
        elif opponent_lost and asked_at.get(OPPONENT, -1) >= last_output.get(OPPONENT, -1):
            # Flagged without a word since it was asked to move: it had stopped answering.
            faults[OPPONENT].append(f"it was silent until it lost on time: {game.ending}")

    if game.stalled:
        blamed = [r for r in (KERTO, OPPONENT) if r in owing or r in pinged]
        for role in blamed:
            faults[role].append(f"it stalled ({game.stalled}; it owed "
                                f"{'a move' if role in owing else 'an answer to ping'})")
        if not blamed:
            faults[OPPONENT].append(f"xboard stalled ({game.stalled}) with no engine to move")
    elif game.result not in ("1-0", "0-1", "1/2-1/2"):
        faults[OPPONENT].append("the game has no result (xboard: "
                                + (read(game.path("xboard.log")).strip().splitlines() or ["no message"])[-1] + ")")

    for kind in (KERTO, OPPONENT):
        if faults[kind]:
            game.kind = kind
            game.reason = "; ".join(dict.fromkeys(faults[kind]))
            return
    game.kind, game.reason = "ok", game.ending


# --- Reports -----------------------------------------------------------------

def tail(text, lines):
    rows = text.rstrip("\n").splitlines()
    return "\n".join("    " + r for r in rows[-lines:]) if rows else "    (empty)"


def dump(game):
    """The last lines of the game's xboard debug log and of each engine's log."""
    print(f"--- game {game.number} ({game.dir}): the last lines of xboard's debug log")
    print(tail("\n".join(l for l in read(game.path("debug.txt")).splitlines()
                    if not re.match(r"^\d+ <(first|second)\s*: ?$", l)), 40))
    print("--- xboard's messages")
    print(tail(read(game.path("xboard.log")), 10))
    debug = read(game.path("debug.txt")).splitlines()
    for xb_name, role in game.roles.items():
        name = "kerto" if role == KERTO else "opponent"
        print(f"--- {role} ({xb_name} engine): its last lines in the debug log")
        own = [line for line in debug if re.match(rf"^\d+ [<>]{xb_name}\s*: ?\S", line)]
        print(tail("\n".join(own), 20))
        print(f"--- {role}: stderr")
        print(tail(read(game.path(f"{name}-stderr.txt")), 20))
        print(f"--- {role}: exit statuses: {read_exits(game.path(f'{name}-exits.txt')) or 'none recorded'}")
        if role == OPPONENT and os.path.exists(game.path("polyglot.log")):
            print("--- opponent: polyglot log")
            print(tail(read(game.path("polyglot.log")), 20))


def elo(wins, draws, losses):
    """Elo estimate and its 95% error from the score."""
    n = wins + draws + losses
    if n == 0:
        return None
    score = (wins + draws / 2) / n
    if score <= 0 or score >= 1:
        return None
    variance = (wins * (1 - score) ** 2 + draws * (0.5 - score) ** 2 + losses * score ** 2) / n
    error = 1.96 * math.sqrt(variance / n)

    def to_elo(p):
        p = min(max(p, 1e-6), 1 - 1e-6)
        return -400 * math.log10(1 / p - 1)

    return to_elo(score), (to_elo(score + error) - to_elo(score - error)) / 2


# --- The match ---------------------------------------------------------------

def main(argv):
    args = parse_args(argv)
    os.environ["PATH"] = "/usr/games:" + os.environ.get("PATH", "")
    needs = ["xboard", "Xvfb"] + (["polyglot"] if args.uci_cmd else [])
    for tool in needs:
        if not any(os.access(os.path.join(d, tool), os.X_OK) for d in os.environ["PATH"].split(":")):
            sys.exit(f"match: {tool} is missing")
    engine = shlex.split(args.engine)
    engine[0] = os.path.abspath(engine[0])
    if not os.access(engine[0], os.X_OK):
        sys.exit(f"match: no engine at {engine[0]}")
    opponent_words = shlex.split(args.uci_cmd or args.xboard_cmd)
    if not opponent_words:
        sys.exit("match: empty opponent command")

    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(out):  # a fresh start, keeping nothing of an earlier match
        if name.startswith("game-"):
            shutil.rmtree(os.path.join(out, name))
    kerto_dir = os.path.join(out, "kerto-dir")
    opponent_dir = os.path.abspath(args.opponent_dir) if args.opponent_dir else os.path.join(out, "opponent-dir")
    home = os.path.join(out, "home")
    for d in (kerto_dir, opponent_dir, home):
        os.makedirs(d, exist_ok=True)
    # Kerto reads its book from its working directory.
    book = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "openings.bin")
    if os.path.exists(book):
        shutil.copy(book, kerto_dir)

    if args.uci_cmd:
        opponent_cmd = shlex.join(["polyglot", "-noini", "-ec", shlex.join(opponent_words), "-ed", opponent_dir,
                                   *[w for o in args.uci_options for w in ("-uci", o)]])
        opponent_cmd += ' -log true -lf "$MATCH_GAME_DIR/polyglot.log"'
    else:
        opponent_cmd = shlex.join(opponent_words)
    setup = {
        "kerto": {"wrapper": os.path.join(out, "kerto.sh"), "dir": kerto_dir},
        "opponent": {"wrapper": os.path.join(out, "opponent.sh"), "dir": opponent_dir},
        "home": home,
        "limits": think_limits(args),
    }
    write_wrapper(setup["kerto"]["wrapper"], kerto_dir, shlex.join(engine), KERTO)
    write_wrapper(setup["opponent"]["wrapper"], opponent_dir, opponent_cmd, OPPONENT)
    if args.st:
        setup["clock"] = ["-st", args.st]
    else:
        setup["clock"] = ["-tc", args.tc, "-inc", f"{args.inc:g}"] + (["-mps", str(args.mps)] if args.mps else [])

    fens = read_openings(args.openings, args.first_opening) if args.openings else []
    display = Display(os.path.join(out, "xvfb.log"))

    def stop(signum, frame):
        raise SystemExit(128 + signum)

    signal.signal(signal.SIGTERM, stop)
    score = {"win": 0, "draw": 0, "loss": 0}
    left_out = []
    failed_attempts = []
    pgn_all = []
    kerto_fault = None
    try:
        for g in range(args.games):
            fen = fens[(g // 2) % len(fens)] if fens else ""
            for attempt in (0, 1):
                gdir = os.path.join(out, f"game-{g + 1:02d}" + ("-replay" if attempt else ""))
                game = Game(g + 1, attempt, g % 2 == 0, fen, gdir)
                play(args, setup, game, display)
                colour = "White" if game.kerto_white else "Black"
                tag = " (replay)" if attempt else ""
                print(f"game {game.number}{tag}: Kerto {colour}, {game.result} {{{game.ending}}}, "
                      f"{game.seconds:.0f} s", flush=True)
                if game.kind == "ok":
                    pgn_all.append(game.pgn)
                    kerto_won = game.result == ("1-0" if game.kerto_white else "0-1")
                    key = "draw" if game.result == "1/2-1/2" else ("win" if kerto_won else "loss")
                    score[key] += 1
                    break
                if game.kind == KERTO:
                    kerto_fault = game
                    break
                failed_attempts.append(game)
                print(f"  the opponent or xboard failed: {game.reason}", flush=True)
                if attempt == 0:
                    print("  replaying the game with a fresh xboard", flush=True)
                else:
                    left_out.append(game)
                    print(f"  game {game.number} left out", flush=True)
            if kerto_fault:
                break
    finally:
        display.stop()

    with open(os.path.join(out, "games.pgn"), "w") as f:
        f.write("\n\n".join(pgn_all) + ("\n" if pgn_all else ""))

    finished = sum(score.values())
    print(f"games: {finished} finished of {args.games}"
          + (f", {len(left_out)} left out (games {', '.join(str(g.number) for g in left_out)})" if left_out else ""))
    print(f"score: Kerto {score['win']} W, {score['draw']} D, {score['loss']} L"
          + (f" ({100 * (score['win'] + score['draw'] / 2) / finished:.1f}%)" if finished else ""))
    estimate = elo(score["win"], score["draw"], score["loss"])
    if estimate:
        print(f"Elo: {round(estimate[0]) + 0:+d} +/- {round(estimate[1])} (95%)")
    else:
        print("Elo: no estimate (no games, or a score of 0% or 100%)")
    print(f"PGN: {os.path.join(out, 'games.pgn')}")

    if kerto_fault:
        print(f"FAIL: game {kerto_fault.number}: Kerto's fault: {kerto_fault.reason}")
        dump(kerto_fault)
        return 1
    if finished * 2 < args.games:
        print(f"FAIL: only {finished} of {args.games} games finished")
        for game in failed_attempts[-2:]:
            dump(game)
        return 1
    for game in left_out:
        print(f"left out: game {game.number}: {game.reason}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
