#!/usr/bin/env python3
"""Counts perft of every Chess960 start position with an oracle engine that
speaks UCI and knows UCI_Chess960 (stockfish), and writes the table the
tests compare with: the Scharnagl number, then the counts of depths 1 to N.

    tools/chess960/chess960_perft_table.py [DEPTH] < tests/data/chess960/starts.epd \
        > tests/data/chess960/perft.txt
"""
import subprocess
import sys


def main():
    depth = int(sys.argv[1]) if len(sys.argv) > 1 else 6
    oracle = sys.argv[2] if len(sys.argv) > 2 else "stockfish"
    engine = subprocess.Popen([oracle], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(line):
        engine.stdin.write(line + "\n")
        engine.stdin.flush()

    def count(fen, d):
        send(f"position fen {fen}")
        send(f"go perft {d}")
        for line in engine.stdout:
            if line.startswith("Nodes searched:"):
                return int(line.split()[2])
        raise RuntimeError("the oracle stopped")

    send("uci")
    send("setoption name UCI_Chess960 value true")
    print(f"# Chess960 start positions: Scharnagl number, perft depth 1..{depth}")
    for line in sys.stdin:
        fields = line.split()
        if len(fields) < 4:
            continue
        fen = " ".join(fields[:4]) + " 0 1"
        number = line.split('id "')[1].split('"')[0]
        counts = [str(count(fen, d)) for d in range(1, depth + 1)]
        print(number, " ".join(counts), flush=True)
    send("quit")


if __name__ == "__main__":
    main()
