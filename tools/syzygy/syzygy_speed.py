#!/usr/bin/env python3
"""Nodes per second in endgames with the Syzygy tables on and off, in one run.

    tools/syzygy/syzygy_speed.py [--kerto build/kerto] [--tables DIR] [--ms 1000] [--rounds 3]

Each endgame below is searched for --ms milliseconds with the tables and
without them, the two alternating, --rounds times. Prints each position's
nodes per second both ways and the change, then the totals. The positions
hold 4 to 6 pieces: at 4 the root is in the tables, above it the search
probes after captures.
"""
import argparse
import os
import subprocess
import sys

ENDGAMES = [
    ("KQvKR", "8/8/1r6/8/7Q/6K1/8/1k6 w - - 0 1"),
    ("KRvKP", "8/8/8/8/1k6/8/1p1K4/4R3 w - - 0 1"),
    ("KBNvK", "8/8/8/4k3/8/8/2BN4/4K3 w - - 0 1"),
    ("KPvKP", "8/5k2/8/1p6/8/6P1/4K3/8 w - - 0 1"),
    ("KRPvKR", "8/8/3k4/8/3P4/2K5/6r1/4R3 w - - 0 1"),
    ("KQvKRP", "8/8/8/3rk3/5p2/8/2Q5/K7 w - - 0 1"),
    ("KRPPvKR", "8/5k2/8/4PP2/8/2r5/8/3R2K1 w - - 0 1"),
    ("KBPvKNP", "8/4k3/3n2p1/8/5P2/2B5/5K2/8 w - - 0 1"),
]


def search(kerto, tables, fen, ms):
    """Nodes and milliseconds of the last info line of one search."""
    lines = ["uci"]
    if tables:
        lines.append("setoption name SyzygyPath value " + tables)
    lines += ["isready", "position fen " + fen, "go movetime %d" % ms]
    proc = subprocess.Popen([kerto], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    proc.stdin.write("\n".join(lines) + "\n")
    proc.stdin.flush()
    nodes = time = 0
    for line in proc.stdout:
        words = line.split()
        if words[:1] == ["info"] and "nodes" in words and "time" in words:
            nodes = int(words[words.index("nodes") + 1])
            time = int(words[words.index("time") + 1])
        if words[:1] == ["bestmove"]:
            break
    proc.stdin.write("quit\n")
    proc.stdin.close()
    proc.wait()
    return nodes, time


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kerto", default=os.path.join(root, "build", "kerto"))
    parser.add_argument("--tables", default=os.environ.get(
        "KERTO_SYZYGY_DIR", os.path.join(root, "..", "shared", "testdata", "syzygy")))
    parser.add_argument("--ms", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    if not os.path.isdir(args.tables):
        sys.exit("syzygy_speed: no tables at " + args.tables)
    totals = {True: [0, 0], False: [0, 0]}
    print("%-8s %12s %12s %8s" % ("ending", "nps on", "nps off", "change"))
    for name, fen in ENDGAMES:
        each = {True: [0, 0], False: [0, 0]}
        for _ in range(args.rounds):
            for on in (True, False):
                nodes, time = search(args.kerto, args.tables if on else "", fen, args.ms)
                each[on][0] += nodes
                each[on][1] += max(time, 1)
        for on in (True, False):
            totals[on][0] += each[on][0]
            totals[on][1] += each[on][1]
        nps = {on: 1000.0 * each[on][0] / each[on][1] for on in (True, False)}
        print("%-8s %12.0f %12.0f %+7.1f%%" % (name, nps[True], nps[False], 100.0 * (nps[True] / nps[False] - 1)))
    nps = {on: 1000.0 * totals[on][0] / totals[on][1] for on in (True, False)}
    print("%-8s %12.0f %12.0f %+7.1f%%" % ("all", nps[True], nps[False], 100.0 * (nps[True] / nps[False] - 1)))


if __name__ == "__main__":
    main()
