#!/usr/bin/env python3
"""Writes the 960 Chess960 start positions in Scharnagl order (number 518 is
the normal start), one EPD line each: the board, White to move, Shredder-FEN
castling (the rook files), and the number as its id.

    tools/chess960/chess960_starts.py > tests/data/chess960/starts.epd
"""

KNIGHTS = ["NN---", "N-N--", "N--N-", "N---N", "-NN--", "-N-N-", "-N--N", "--NN-", "--N-N", "---NN"]


def back_rank(n):
    rank = [None] * 8
    n, light = divmod(n, 4)
    rank[2 * light + 1] = "B"
    n, dark = divmod(n, 4)
    rank[2 * dark] = "B"
    n, queen = divmod(n, 6)
    empty = [f for f in range(8) if rank[f] is None]
    rank[empty[queen]] = "Q"
    empty = [f for f in range(8) if rank[f] is None]
    for f, c in zip(empty, KNIGHTS[n]):
        if c == "N":
            rank[f] = "N"
    for f, piece in zip([f for f in range(8) if rank[f] is None], "RKR"):
        rank[f] = piece
    return "".join(rank)


def main():
    for n in range(960):
        white = back_rank(n)
        rooks = [f for f in range(8) if white[f] == "R"]
        files = "".join("abcdefgh"[f] for f in reversed(rooks))
        castling = files.upper() + files
        board = f"{white.lower()}/pppppppp/8/8/8/8/PPPPPPPP/{white}"
        print(f'{board} w {castling} - id "{n}";')


if __name__ == "__main__":
    main()
