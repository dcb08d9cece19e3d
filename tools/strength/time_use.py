#!/usr/bin/env python3
"""How a playing level spends its clock, from a fastchess PGN of
tools/strength/calibrate.sh: for the engine whose name starts with PREFIX
(default "kerto"), the move times' median and tenth percentile, the share
of moves under 0.1 s, the clock used per game against what the game gave,
and time losses.

usage: tools/strength/time_use.py GAMES.pgn [PREFIX]
"""
import re
import statistics
import sys


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    prefix = sys.argv[2] if len(sys.argv) > 2 else "kerto"
    text = open(sys.argv[1], errors="replace").read()
    times, shares, losses, games = [], [], 0, 0
    for game in text.split("[Event ")[1:]:
        white = re.search(r'\[White "([^"]+)"\]', game).group(1)
        tc = re.search(r'\[TimeControl "([\d.]+)\+([\d.]+)"\]', game)
        if not tc:
            continue
        base, inc = float(tc.group(1)), float(tc.group(2))
        fen = re.search(r'\[FEN "[^ ]+ ([wb])', game)
        first = fen.group(1) if fen else "w"
        mover = "w" if white.startswith(prefix) else "b"
        side = 0 if mover == first else 1
        moves = re.findall(r"\{[^}]*?([\d.]+)s[,}]", game)
        mine = [float(t) for i, t in enumerate(moves) if i % 2 == side]
        own = mine
        if not own:
            continue
        games += 1
        times += own
        shares.append(sum(mine) / (base + inc * len(mine)))
        if "loses on time" in game and re.search(r'\[Termination "time forfeit"\]', game) and \
                ((side == 0 and '[Result "0-1"]' in game) or (side == 1 and '[Result "1-0"]' in game)):
            losses += 1
    if not times:
        sys.exit("no moves of " + prefix)
    times.sort()
    print(f"{games} games, {len(times)} moves: median {statistics.median(times):.3f} s, "
          f"10th percentile {times[len(times) // 10]:.3f} s, fastest {times[0]:.3f} s, "
          f"under 0.1 s {100 * sum(t < 0.1 for t in times) / len(times):.1f}%; "
          f"clock used per game: median {100 * statistics.median(shares):.0f}%, "
          f"most {100 * max(shares):.0f}%; time losses {losses}")


if __name__ == "__main__":
    main()
