#!/usr/bin/python3
"""Checks training records made by `kerto-datagen --from-pgn` against the PGN
they came from, position by position, with a reading of the PGN of its own
(regular expressions, as OpenBench's pgn_util reads it, not the engine's SAN
reader):

    tools/openbench/check_records.py GAMES.pgn RECORDS.bin

For every game with a result (in its tag and at the end of its moves), each move's position is expected as a record
unless its comment has no plain score (a book move, a depth of 0, a mate
score), the side to move is in check (the move before it ends in + or #; the
first position of a game is tested on the board of its FEN tag), or the move
is a capture (x) or a promotion (=). The records of a game must then come in
that order with the move number, the side to move, the score and the result
the PGN gives; the first record of each game must also hold the FEN tag's
board. Prints the counts and every mismatch (at most 20); exits 1 on any.
"""
import re
import struct
import sys

RECORD = struct.Struct('<Q16sBBHhBB')
HEADER_SIZE = 32
START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1'
MOVE = re.compile(r'\s*(?:\d+\.+\s*)?([a-zA-Z][a-zA-Z0-9+=#-]*)\s*(?:\{([^}]*)\})?')
SCORE = re.compile(r'^\s*([+-]?)(\d+)\.(\d\d)/([1-9]\d*)')
LETTERS = 'PNBRQKpnbrqk'


def games(path):
    """(tags, move text) of each game; a tag line after move text starts the next game."""
    tags, moves = {}, []
    with open(path) as f:
        for line in f:
            tag = re.match(r'^\[(\w+) "([^"]*)"\]', line)
            if tag and moves:
                yield tags, ' '.join(moves)
                tags, moves = {}, []
            if tag:
                tags[tag.group(1)] = tag.group(2)
            elif line.strip():
                moves.append(line.strip())
    if tags or moves:
        yield tags, ' '.join(moves)


def board_of(fen):
    """{square: letter} of a FEN's board field, a1 = 0."""
    squares = {}
    for r, row in enumerate(fen.split()[0].split('/')):
        f = 0
        for c in row:
            if c.isdigit():
                f += int(c)
            else:
                squares[(7 - r) * 8 + f] = c
                f += 1
    return squares


def attacked(board, square, by_white):
    """Whether a piece of that colour attacks the square."""
    f0, r0 = square % 8, square // 8

    def at(f, r):
        return board.get(r * 8 + f) if 0 <= f < 8 and 0 <= r < 8 else None

    own = str.upper if by_white else str.lower
    pawn_rank = r0 - 1 if by_white else r0 + 1
    if any(at(f0 + d, pawn_rank) == own('p') for d in (-1, 1)):
        return True
    for df, dr in ((1, 2), (2, 1), (-1, 2), (-2, 1), (1, -2), (2, -1), (-1, -2), (-2, -1)):
        if at(f0 + df, r0 + dr) == own('n'):
            return True
    for df in (-1, 0, 1):
        for dr in (-1, 0, 1):
            if (df or dr) and at(f0 + df, r0 + dr) == own('k'):
                return True
    for dirs, pieces in ((((1, 0), (-1, 0), (0, 1), (0, -1)), 'rq'), (((1, 1), (1, -1), (-1, 1), (-1, -1)), 'bq')):
        for df, dr in dirs:
            f, r = f0 + df, r0 + dr
            while 0 <= f < 8 and 0 <= r < 8:
                piece = at(f, r)
                if piece is not None:
                    if piece in (own(p) for p in pieces):
                        return True
                    break
                f, r = f + df, r + dr
    return False


def in_check(fen):
    board = board_of(fen)
    white = fen.split()[1] == 'w'
    king = next(s for s, p in board.items() if p == ('K' if white else 'k'))
    return attacked(board, king, not white)


def expected_positions(tags, moves):
    """The (fullmove, black to move, score, result) the game should give, and its FEN."""
    result = {'1-0': 1, '0-1': -1, '1/2-1/2': 0}.get(tags.get('Result'))
    ending = re.search(r'(1-0|0-1|1/2-1/2|\*)\s*$', moves)
    foreign = tags.get('Termination') in ('abandoned', 'illegal move', 'time forfeit', 'unterminated')
    if result is None or not ending or ending.group(1) != tags.get('Result') or foreign:
        return None, None
    fen = tags.get('FEN', START)
    fields = fen.split()
    black = fields[1] == 'b'
    fullmove = int(fields[5]) if len(fields) > 5 else 1
    check = in_check(fen)
    out = []
    text = re.sub(r'\s*(1-0|0-1|1/2-1/2|\*)\s*$', '', moves)
    for san, comment in MOVE.findall(text):
        score = SCORE.match(comment or '')
        if score and not check and 'x' not in san and '=' not in san:
            cp = int(score.group(2)) * 100 + int(score.group(3))
            cp = -cp if score.group(1) == '-' else cp
            own = result * (-1 if black else 1)
            out.append((fullmove, black, cp, 2 if own > 0 else 0 if own < 0 else 1))
        check = san.endswith('+') or san.endswith('#')
        if black:
            fullmove += 1
        black = not black
    return out, fen


def record_board(occupancy, pieces):
    squares, n = {}, 0
    for s in range(64):
        if occupancy >> s & 1:
            code = pieces[n // 2] >> (4 * (n & 1)) & 15
            squares[s] = LETTERS[code % 6 + (6 if code >= 6 else 0)]
            n += 1
    return squares


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[2], 'rb') as f:
        data = f.read()[HEADER_SIZE:]
    records = [RECORD.unpack_from(data, i) for i in range(0, len(data) - RECORD.size + 1, RECORD.size)]
    at, faults, games_checked, skipped = 0, [], 0, 0
    for number, (tags, moves) in enumerate(games(sys.argv[1]), 1):
        want, fen = expected_positions(tags, moves)
        if want is None:
            skipped += 1
            continue
        games_checked += 1
        got = records[at:at + len(want)]
        at += len(want)
        for i, (w, r) in enumerate(zip(want, got)):
            occupancy, pieces, side_ep, _halfmove, fullmove, score, result, _ = r
            have = (fullmove, bool(side_ep & 0x80), score, result)
            if have != w:
                faults.append('game %d, position %d: record %s, PGN %s' % (number, i + 1, have, w))
            if i == 0 and w[0] == int((fen.split() + ['', '', '', '', '', '1'])[5]) and \
                    w[1] == (fen.split()[1] == 'b') and record_board(occupancy, pieces) != board_of(fen):
                faults.append('game %d: the first record is not the board of the FEN tag' % number)
        if len(got) < len(want):
            faults.append('game %d: %d records, the PGN gives %d' % (number, len(got), len(want)))
    if at != len(records):
        faults.append('%d records, the PGN gives %d' % (len(records), at))
    print('games: %d checked, %d without a result; records: %d, expected %d; mismatches: %d'
          % (games_checked, skipped, len(records), at, len(faults)))
    for fault in faults[:20]:
        print(fault)
    sys.exit(1 if faults else 0)


if __name__ == '__main__':
    main()
