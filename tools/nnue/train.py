#!/usr/bin/env python3
"""Trains Kerto's evaluation network and writes it in the engine's format.

Train on one or more data files written by kerto-datagen (concatenated):

    /usr/bin/python3 tools/nnue/train.py DATA.bin [DATA2.bin ...] --out kerto.nnue \
        [--epochs 10] [--epoch-positions N] [--checkpoint ck.pt] [--resume ck.pt]

The network is written after every epoch; at the end the check file
(NET.check: "<FEN> ; <cp>" per line, the engine's exact integer result) is
written too. Evaluate a network file on positions (the check positions when
no FEN is given):

    /usr/bin/python3 tools/nnue/train.py --eval kerto.nnue "FEN" ["FEN" ...]

Network: 768 inputs per view (own/their x kind x square, Black's view mirrored
vertically), one first layer shared by both views, H neurons each, squared
clipped ReLU, then one output over [side to move, other side]. With
--king-buckets each view has one set of 768 inputs per bucket of its own
king's square, mirrored left to right when that king stands on files e-h,
trained with a factoriser (768 rows shared by all buckets, added to each
bucket's rows and folded into them when the file is written); with
--output-buckets the output is one of several, chosen by the piece count.
Such networks are written as version 2 files.

Warm-start from a network file or a checkpoint with --init NET, and keep
validation positions apart in files of their own with --val-data FILE.
"""

import argparse
import collections
import concurrent.futures
import math
import os
import struct
import sys
import time

import numpy as np

try:
    import torch
except ImportError:  # --eval and the file tools work without it
    torch = None

# Training data file.
DATA_MAGIC = b"KRTD"
DATA_VERSION = 1
DATA_HEADER_SIZE = 32
RECORD_SIZE = 32
NO_EP = 64

# Network file.
NET_MAGIC = b"KNNU"
NET_VERSION = 1
NET_VERSION_BUCKETS = 2
NET_HEADER_SIZE = 64
BUCKET_TABLES_SIZE = 128
FLAG_MIRRORED = 1
INPUTS = 768
OUTPUTS = 1
ACTIVATION_SCRELU = 1
QA = 255
QB = 64
SCALE = 400
# Weights stay within this so that QB * weight fits the engine's int16 products.
CLIP = 1.98

FNV_OFFSET = 0xCBF29CE484222325
FNV_PRIME = 0x100000001B3

KIND_LETTERS = "pnbrqk"


# King bucket maps over the 32 squares of files a-d as the king's side sees
# them, rank 1 first; a king on files e-h is mirrored onto them.
KING_BUCKET_PRESETS = {
    "mirror": [0] * 32,
    "4": [0, 0, 1, 1] + [2] * 4 + [3] * 24,
    "8": [0, 0, 1, 1, 2, 2, 3, 3] + [4] * 4 + [5] * 4 + [6] * 8 + [7] * 8,
    "12": [0, 1, 2, 3, 4, 4, 5, 5, 6, 6, 7, 7] + [8] * 4 + [9] * 4 + [10] * 4 + [11] * 8,
}


class Arch(collections.namedtuple("Arch", "hidden king_map mirrored output_map")):
    """The network's shape: hidden values, king bucket by own king square
    (64 entries, its side's view), mirroring, output bucket by piece count
    (33 entries)."""

    @property
    def king_buckets(self):
        return max(self.king_map) + 1

    @property
    def output_buckets(self):
        return max(self.output_map) + 1

    @property
    def version(self):
        plain = self.king_buckets == 1 and not self.mirrored and self.output_buckets == 1
        return NET_VERSION if plain and self.hidden == 256 else NET_VERSION_BUCKETS

    @property
    def bucketed(self):
        return self.king_buckets > 1 or self.mirrored


def output_bucket_map(n):
    """Piece counts 2..32 in n bands of about equal width."""
    return [min(n - 1, max(0, c - 2) * n // 31) for c in range(33)]


def make_arch(hidden=256, king_buckets="none", output_buckets=1):
    """An Arch from the command line's words: king buckets "none", a preset
    name, or 32 (mirrored) or 64 (not mirrored) comma-separated buckets."""
    if king_buckets == "none":
        king_map, mirrored = [0] * 64, False
    else:
        values = KING_BUCKET_PRESETS.get(king_buckets)
        if values is None:
            try:
                values = [int(v) for v in king_buckets.split(",")]
            except ValueError:
                raise ValueError(f"king buckets {king_buckets!r}: none, {', '.join(KING_BUCKET_PRESETS)} "
                                 f"or 32 or 64 comma-separated numbers") from None
        if len(values) not in (32, 64) or min(values) < 0:
            raise ValueError(f"king buckets: {len(values)} numbers, 32 (mirrored) or 64 needed")
        if sorted(set(values)) != list(range(max(values) + 1)):
            raise ValueError("king buckets must number 0..N-1 with none left out")
        mirrored = len(values) == 32
        if mirrored:
            king_map = [values[(sq >> 3) * 4 + min(sq & 7, 7 - (sq & 7))] for sq in range(64)]
        else:
            king_map = list(values)
    if not 1 <= output_buckets <= 16:
        raise ValueError("output buckets: 1 to 16")
    arch = Arch(hidden, tuple(king_map), mirrored, tuple(output_bucket_map(output_buckets)))
    if arch.king_buckets > 32:
        raise ValueError("at most 32 king buckets")
    return arch


V1_ARCH = make_arch()


class DataError(Exception):
    pass


class NetError(Exception):
    pass


def warn(message):
    print(f"warning: {message}", file=sys.stderr)


# ---------------------------------------------------------------------------
# Data files

def open_data_file(path):
    """Returns (records, cut_bytes): a read-only (n, 32) uint8 memory map of the
    whole records present when the file was opened (the file may still grow)."""
    try:
        size = os.path.getsize(path)
        with open(path, "rb") as f:
            header = f.read(DATA_HEADER_SIZE)
    except OSError as e:
        raise DataError(f"{path}: cannot read: {e.strerror}") from None
    if len(header) < DATA_HEADER_SIZE:
        raise DataError(f"{path}: not a training data file (shorter than the {DATA_HEADER_SIZE}-byte header)")
    magic = header[:4]
    version, record_size = struct.unpack_from("<II", header, 4)
    if magic != DATA_MAGIC:
        raise DataError(f"{path}: not a training data file (magic {magic!r}, expected {DATA_MAGIC!r})")
    if version != DATA_VERSION:
        raise DataError(f"{path}: training data version {version}, this trainer reads {DATA_VERSION}")
    if record_size != RECORD_SIZE:
        raise DataError(f"{path}: record size {record_size}, expected {RECORD_SIZE}")
    if any(header[12:]):
        raise DataError(f"{path}: header bytes 12-31 are not zero")
    n, cut = divmod(size - DATA_HEADER_SIZE, RECORD_SIZE)
    if cut:
        warn(f"{path}: record {n} is cut off ({cut} of {RECORD_SIZE} bytes) and refused; "
             f"reading the {n} whole records before it")
    if n == 0:
        return np.zeros((0, RECORD_SIZE), np.uint8), cut
    records = np.memmap(path, dtype=np.uint8, mode="r", offset=DATA_HEADER_SIZE, shape=(n, RECORD_SIZE))
    return records, cut


class Dataset:
    """Several data files seen as one sequence of records."""

    def __init__(self, paths, max_positions=None):
        self.parts = []
        total = 0
        for path in paths:
            records, _ = open_data_file(path)
            if max_positions is not None:
                records = records[: max(0, max_positions - total)]
            if len(records):
                self.parts.append(records)
            total += len(records)
        self.starts = np.cumsum([0] + [len(p) for p in self.parts])

    def __len__(self):
        return int(self.starts[-1])

    def gather(self, idx):
        """The records at global indices `idx` (sorted indices read the maps in order)."""
        idx = np.asarray(idx, dtype=np.int64)
        if len(self.parts) == 1:
            return np.asarray(self.parts[0][idx])
        out = np.empty((len(idx), RECORD_SIZE), np.uint8)
        part = np.searchsorted(self.starts, idx, side="right") - 1
        for p, records in enumerate(self.parts):
            sel = np.nonzero(part == p)[0]
            if len(sel):
                out[sel] = records[idx[sel] - self.starts[p]]
        return out


def encode_record(pieces, black_to_move, ep=NO_EP, halfmove=0, fullmove=1, score=0, result=1):
    """One record from (square, colour, kind) pieces, as kerto-datagen writes it."""
    rec = bytearray(RECORD_SIZE)
    occ = 0
    for n, (sq, colour, kind) in enumerate(sorted(pieces)):
        if occ >> sq & 1:
            raise ValueError(f"two pieces on square {sq}")
        occ |= 1 << sq
        rec[8 + n // 2] |= (colour * 6 + kind) << (4 * (n & 1))
    struct.pack_into("<Q", rec, 0, occ)
    rec[24] = (0x80 if black_to_move else 0) | ep
    rec[25] = min(halfmove, 255)
    struct.pack_into("<HhBB", rec, 26, fullmove, score, result, 0)
    return bytes(rec)


def decode_records(rec):
    """Vectorised decoding of (B, 32) records. Returns per piece the position
    it belongs to (`rows`, increasing), its square, colour and kind, plus the
    per-position piece counts and the Black-to-move flags."""
    rec = np.ascontiguousarray(rec, dtype=np.uint8)
    b = len(rec)
    occupied = np.unpackbits(rec[:, :8], axis=1, bitorder="little")  # column = square
    counts = occupied.sum(axis=1, dtype=np.int64)
    if b and counts.max() > 32:
        raise DataError("corrupt record: more than 32 pieces")
    rows, squares = np.nonzero(occupied)
    nibbles = np.empty((b, 32), np.uint8)
    nibbles[:, 0::2] = rec[:, 8:24] & 15
    nibbles[:, 1::2] = rec[:, 8:24] >> 4
    starts = np.zeros(b, np.int64)
    np.cumsum(counts[:-1], out=starts[1:])
    codes = nibbles[rows, np.arange(len(rows)) - starts[rows]]
    if len(codes) and codes.max() >= 12:
        raise DataError("corrupt record: piece code above 11")
    colour = (codes >= 6).astype(np.int64)
    kind = codes.astype(np.int64) - 6 * colour
    black_to_move = (rec[:, 24] >> 7).astype(bool)
    return rows, squares.astype(np.int64), colour, kind, counts, black_to_move


def feature_indices(rec, arch=V1_ARCH):
    """Feature indices of the side to move's view and of the other view, for
    EmbeddingBag: (idx_stm, idx_other, offsets), int64."""
    idx_stm, idx_other, offsets, _ = bucketed_features(rec, arch)
    return idx_stm, idx_other, offsets


def bucketed_features(rec, arch):
    """feature_indices and the output bucket of each position."""
    rows, sq, colour, kind, counts, black_to_move = decode_records(rec)
    if arch.bucketed:
        kings = np.zeros((len(counts), 2), np.int64)
        is_king = kind == 5
        kings[rows[is_king], colour[is_king]] = sq[is_king]
        king_map = np.asarray(arch.king_map, np.int64)
        frames = []
        for view, turn in ((0, 0), (1, 56)):
            k = kings[:, view] ^ turn
            mirror = np.where((k & 7) >= 4, 7, 0) if arch.mirrored else np.zeros_like(k)
            frames.append((king_map[k ^ mirror] * INPUTS, turn ^ mirror))
        (wbase, wflip), (bbase, bflip) = frames
        white_view = wbase[rows] + colour * 384 + kind * 64 + (sq ^ wflip[rows])
        black_view = bbase[rows] + (1 - colour) * 384 + kind * 64 + (sq ^ bflip[rows])
    else:
        white_view = colour * 384 + kind * 64 + sq
        black_view = (1 - colour) * 384 + kind * 64 + (sq ^ 56)
    black = black_to_move[rows]
    idx_stm = np.where(black, black_view, white_view)
    idx_other = np.where(black, white_view, black_view)
    offsets = np.zeros(len(counts), np.int64)
    np.cumsum(counts[:-1], out=offsets[1:])
    buckets = np.asarray(arch.output_map, np.int64)[counts]
    return idx_stm, idx_other, offsets, buckets


def sparse_features(rec, arch=V1_ARCH):
    """Both views' features of (B, 32) records for the first layer: the
    indices (side to move's bags 0..B-1, then the other side's B..2B-1) with
    their bag offsets, and the same incidences ordered by feature (bag of each,
    offsets per feature) for the backward pass."""
    idx_stm, idx_other, offsets = feature_indices(rec, arch)
    inputs = INPUTS * arch.king_buckets
    idx = np.concatenate((idx_stm, idx_other))
    bag_offsets = np.concatenate((offsets, offsets + len(idx_stm)))
    counts = np.diff(np.append(bag_offsets, len(idx)))
    bag = np.repeat(np.arange(len(bag_offsets), dtype=np.int64), counts)
    # int16 keys take numpy's radix sort.
    by_feature = bag[np.argsort(idx.astype(np.int16 if inputs <= 32768 else np.int32), kind="stable")]
    feature_offsets = np.zeros(inputs, np.int64)
    np.cumsum(np.bincount(idx, minlength=inputs)[:-1], out=feature_offsets[1:])
    return idx, bag_offsets, by_feature, feature_offsets


def record_targets(rec):
    """Search scores (side to move's view, cp) and results (0 loss, 1 draw, 2 win)."""
    rec = np.ascontiguousarray(rec, dtype=np.uint8)
    score = rec[:, 28:30].copy().view("<i2").reshape(-1)
    return score, rec[:, 30].copy()


# ---------------------------------------------------------------------------
# FEN

def parse_fen(fen):
    """Returns (pieces [(square, colour, kind)], black_to_move, ep_square)."""
    fields = fen.split()
    if len(fields) < 2:
        raise ValueError(f"FEN needs at least placement and side to move: {fen!r}")
    ranks = fields[0].split("/")
    if len(ranks) != 8:
        raise ValueError(f"FEN placement needs 8 ranks: {fen!r}")
    pieces = []
    for r, text in enumerate(ranks):
        rank = 7 - r
        file = 0
        for ch in text:
            if ch.isdigit():
                file += int(ch)
            elif ch.lower() in KIND_LETTERS:
                if file > 7:
                    break
                pieces.append((rank * 8 + file, 0 if ch.isupper() else 1, KIND_LETTERS.index(ch.lower())))
                file += 1
            else:
                raise ValueError(f"FEN placement has {ch!r}: {fen!r}")
        if file != 8:
            raise ValueError(f"FEN rank {8 - r} does not hold 8 squares: {fen!r}")
    if fields[1] not in ("w", "b"):
        raise ValueError(f"FEN side to move must be w or b: {fen!r}")
    ep = NO_EP
    if len(fields) > 3 and fields[3] != "-":
        f = fields[3]
        if len(f) != 2 or f[0] not in "abcdefgh" or f[1] not in "36":
            raise ValueError(f"FEN en-passant square {f!r}: {fen!r}")
        ep = (int(f[1]) - 1) * 8 + "abcdefgh".index(f[0])
    return pieces, fields[1] == "b", ep


def fen_record(fen):
    pieces, black, ep = parse_fen(fen)
    return encode_record(pieces, black, ep)


def mirror_fen(fen):
    """The colour-flipped position: ranks reversed, colours and side to move swapped."""
    fields = fen.split()
    fields[0] = "/".join(reversed(fields[0].split("/"))).swapcase()
    fields[1] = "b" if fields[1] == "w" else "w"
    if len(fields) > 2 and fields[2] != "-":
        castling = fields[2].swapcase()
        fields[2] = "".join(sorted(castling, key="KQkq".index))
    if len(fields) > 3 and fields[3] != "-":
        fields[3] = fields[3][0] + ("6" if fields[3][1] == "3" else "3")
    return " ".join(fields)


# Positions whose integer evaluation goes into the check file. The engine
# must reproduce every line exactly.
CHECK_FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
    "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "8/8/8/8/4Pp2/8/6k1/4K3 b - e3 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "rnbqk2r/pppp1ppp/5n2/2b1p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R b KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnb1kbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/8/4k3/8/8/8/4K3 w - - 0 1",
    "8/8/3k4/8/8/5K2/8/8 b - - 0 1",
    "4k3/8/8/8/8/8/8/3QK3 w - - 0 1",
    "8/8/8/8/2k5/8/8/R3K3 b - - 0 1",
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
    "8/8/8/8/8/2K5/p7/6k1 b - - 0 1",
    "8/1P6/8/8/8/8/6k1/K7 w - - 0 1",
    "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/p7/4K2R b K - 0 1",
    "8/8/8/2k5/8/8/2r5/K2Q4 b - - 0 1",
    "8/8/4k3/8/2b5/8/3N4/4K1N1 w - - 0 1",
    "8/5pk1/6p1/8/8/6P1/5PK1/8 b - - 0 40",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 30",
    "3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 30",
]


# ---------------------------------------------------------------------------
# The float network

if torch is not None:

    def fake_quantise(w, scale):
        """w rounded to the file's grid in the forward pass; the gradient passes
        straight through to the unrounded weights."""
        return w + (torch.round(w * scale) / scale - w).detach()

    class SparseSum(torch.autograd.Function):
        """Per bag, the sum of the weight rows of its features. The gradient
        gathers per feature the gradients of the bags holding it, which beats
        EmbeddingBag's own backward (a scatter over the batch) several times."""

        @staticmethod
        def forward(ctx, weight, idx, bag_offsets, by_feature, feature_offsets):
            ctx.save_for_backward(by_feature, feature_offsets)
            return torch.nn.functional.embedding_bag(idx, weight, bag_offsets, mode="sum")

        @staticmethod
        def backward(ctx, grad):
            by_feature, feature_offsets = ctx.saved_tensors
            grad_weight = torch.nn.functional.embedding_bag(by_feature, grad.contiguous(), feature_offsets, mode="sum")
            return grad_weight, None, None, None, None

    class SCReLU(torch.autograd.Function):
        """clamp(x, 0, 1)^2 in one pass each way."""

        @staticmethod
        def forward(ctx, x):
            ctx.save_for_backward(x)
            c = x.clamp(0.0, 1.0)
            return c * c

        @staticmethod
        def backward(ctx, grad):
            (x,) = ctx.saved_tensors
            slope = x.clamp(0.0, 1.0).mul_(2.0).masked_fill_(x >= 1.0, 0.0)
            return grad * slope

    def straight_clamp(w):
        """w clipped to the file's range in the forward pass; the gradient
        passes straight through."""
        return w + (w.clamp(-CLIP, CLIP) - w).detach()

    class Network(torch.nn.Module):
        def __init__(self, hidden=256, quant_aware=True, arch=None, factoriser=None):
            super().__init__()
            arch = arch or make_arch(hidden)
            self.arch = arch
            hidden = arch.hidden
            self.hidden = hidden
            # Trained through the file's rounding: rounding the output weights to
            # 1/64 afterwards moved evaluations by about 20 cp, mostly the same
            # way for every position (neurons that are always saturated).
            self.quant_aware = quant_aware
            self.ft = torch.nn.EmbeddingBag(INPUTS * arch.king_buckets, hidden, mode="sum")
            self.ft_bias = torch.nn.Parameter(torch.zeros(hidden))
            self.out = torch.nn.Linear(2 * hidden, arch.output_buckets)
            # The factoriser: rows shared by every king bucket while the data is
            # small, added to each bucket's own rows.
            if factoriser is None:
                factoriser = arch.king_buckets > 1
            self.factor = torch.nn.Parameter(torch.zeros(INPUTS, hidden)) if factoriser else None
            with torch.no_grad():
                # About 30 active features: keeps an accumulator's spread near 0.5,
                # where the clipped activation is neither dead nor saturated.
                self.ft.weight.normal_(0.0, 0.1)
                self.ft_bias.fill_(0.1)
                self.out.weight.uniform_(-1.0 / math.sqrt(hidden), 1.0 / math.sqrt(hidden))
                self.out.bias.zero_()

        def feature_weights(self):
            """The rows the file holds: each bucket's own plus the factoriser's."""
            w = self.ft.weight
            if self.factor is None:
                return w
            kb = self.arch.king_buckets
            return straight_clamp((w.view(kb, INPUTS, self.hidden) + self.factor).view(kb * INPUTS, self.hidden))

        def effective_weights(self):
            w = (self.feature_weights(), self.ft_bias, self.out.weight, self.out.bias)
            if not self.quant_aware:
                return w
            return (fake_quantise(w[0], QA), fake_quantise(w[1], QA),
                    fake_quantise(w[2], QB), fake_quantise(w[3], QA * QB))

        def forward(self, features, buckets=None):
            """Raw output y (cp = y * SCALE), shape (B,), of sparse_features()
            tensors and the output buckets."""
            ft_w, ft_b, out_w, out_b = self.effective_weights()
            b = len(features[1]) // 2
            act = SCReLU.apply(SparseSum.apply(ft_w, *features) + ft_b)
            # Bags 0..B-1 meet the first half of the output weights, B..2B-1 the second.
            if out_w.shape[0] == 1:
                y = torch.bmm(act.view(2, b, self.hidden), out_w.view(2, self.hidden, 1)).sum(0)
                return y.squeeze(1) + out_b
            halves = act.view(2, b, self.hidden)
            w = out_w.view(-1, 2, self.hidden)
            y = halves[0] @ w[:, 0].t() + halves[1] @ w[:, 1].t() + out_b
            return y.gather(1, buckets.view(-1, 1)).squeeze(1)

        def clamp_(self):
            with torch.no_grad():
                self.ft.weight.clamp_(-CLIP, CLIP)
                if self.factor is not None:
                    self.factor.clamp_(-CLIP, CLIP)
                self.ft_bias.clamp_(-CLIP, CLIP)
                self.out.weight.clamp_(-CLIP, CLIP)

    def batch_tensors(rec, arch=V1_ARCH):
        """(features, score, result, output bucket) tensors of (B, 32) records."""
        features = tuple(torch.from_numpy(a) for a in sparse_features(rec, arch))
        score, result = record_targets(rec)
        buckets = bucketed_features(rec, arch)[3] if arch.output_buckets > 1 else np.zeros(len(rec), np.int64)
        return (features, torch.from_numpy(score.astype(np.float32)), torch.from_numpy(result.astype(np.float32)),
                torch.from_numpy(buckets))

    def float_cp(model, records):
        """The float network's centipawns (side to move's view) of (B, 32) records."""
        features, _, _, buckets = batch_tensors(records, model.arch)
        with torch.no_grad():
            return (model(features, buckets) * SCALE).numpy().astype(np.float64)


# ---------------------------------------------------------------------------
# The quantised network file

def fnv1a64(data):
    h = FNV_OFFSET
    for byte in data:
        h = ((h ^ byte) * FNV_PRIME) & 0xFFFFFFFFFFFFFFFF
    return h


def quantise(model):
    """Integer weights of the float model: dict of numpy arrays (the
    factoriser folded into the buckets' rows)."""
    with torch.no_grad():
        ft_w = model.ft.weight.double()
        if model.factor is not None:
            kb = model.arch.king_buckets
            ft_w = (ft_w.view(kb, INPUTS, -1) + model.factor.double()).view(kb * INPUTS, -1).clamp(-CLIP, CLIP)
        ft_w = ft_w.numpy()
        ft_b = model.ft_bias.double().numpy()
        out_w = model.out.weight.double().numpy().reshape(-1)
        out_b = model.out.bias.double().numpy()
    q = quantise_arrays(ft_w, ft_b, out_w, out_b if len(out_b) > 1 else float(out_b[0]))
    q["arch"] = model.arch
    return q


def quantise_arrays(ft_w, ft_b, out_w, out_b):
    def to_int(a, scale, dtype):
        q = np.rint(np.asarray(a, np.float64) * scale)
        info = np.iinfo(dtype)
        if q.size and (q.min() < info.min or q.max() > info.max):
            raise NetError(f"weights do not fit {np.dtype(dtype).name} after scaling by {scale}")
        return q.astype(dtype)

    return {
        "ft_weight": to_int(ft_w, QA, np.int16),
        "ft_bias": to_int(ft_b, QA, np.int16),
        "out_weight": to_int(out_w, QB, np.int16),
        "out_bias": (int(to_int([out_b], QA * QB, np.int32)[0]) if np.ndim(out_b) == 0
                     else to_int(out_b, QA * QB, np.int32)),
    }


def arch_of(q):
    return q.get("arch") or make_arch(q["ft_bias"].shape[0])


def out_biases(q):
    return np.atleast_1d(np.asarray(q["out_bias"], np.int64))


def network_body(q):
    arch = arch_of(q)
    tables = b""
    if arch.version == NET_VERSION_BUCKETS:
        tables = bytes(arch.king_map) + bytes(arch.output_map) + bytes(BUCKET_TABLES_SIZE - 64 - 33)
    return b"".join((
        tables,
        q["ft_weight"].astype("<i2").tobytes(),
        q["ft_bias"].astype("<i2").tobytes(),
        q["out_weight"].astype("<i2").tobytes(),
        out_biases(q).astype("<i4").tobytes(),
    ))


def write_network(path, q):
    arch = arch_of(q)
    hidden = q["ft_bias"].shape[0]
    if (q["ft_weight"].shape != (INPUTS * arch.king_buckets, hidden) or hidden != arch.hidden
            or q["out_weight"].shape != (2 * hidden * arch.output_buckets,) or len(out_biases(q)) != arch.output_buckets):
        raise NetError("weight shapes do not match the network's sizes")
    body = network_body(q)
    if arch.version == NET_VERSION:
        header = struct.pack("<4s9IQ16x", NET_MAGIC, NET_VERSION, INPUTS, hidden, OUTPUTS,
                             ACTIVATION_SCRELU, QA, QB, SCALE, 0, fnv1a64(body))
    else:
        header = struct.pack("<4s9IQI12x", NET_MAGIC, NET_VERSION_BUCKETS, INPUTS, hidden, arch.output_buckets,
                             ACTIVATION_SCRELU, QA, QB, SCALE, arch.king_buckets, fnv1a64(body),
                             FLAG_MIRRORED if arch.mirrored else 0)
    assert len(header) == NET_HEADER_SIZE
    # Written aside and renamed, so a reader never sees half a network.
    tmp = f"{path}.tmp"
    with open(tmp, "wb") as f:
        f.write(header)
        f.write(body)
    os.replace(tmp, path)


def network_size(hidden, arch=None):
    if arch is None or arch.version == NET_VERSION:
        return NET_HEADER_SIZE + 2 * INPUTS * hidden + 2 * hidden + 4 * hidden + 4
    return (NET_HEADER_SIZE + BUCKET_TABLES_SIZE + 2 * INPUTS * hidden * arch.king_buckets + 2 * hidden
            + 4 * hidden * arch.output_buckets + 4 * arch.output_buckets)


def read_network(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise NetError(f"{path}: cannot read: {e.strerror}") from None
    if len(data) < NET_HEADER_SIZE or data[:4] != NET_MAGIC:
        raise NetError(f"{path}: not a Kerto network file")
    fields = struct.unpack_from("<9IQI", data, 4)
    version, inputs, hidden, outputs, activation, qa, qb, scale, king_buckets, digest, flags = fields
    if version not in (NET_VERSION, NET_VERSION_BUCKETS):
        raise NetError(f"{path}: network version {version}, expected {NET_VERSION} or {NET_VERSION_BUCKETS}")
    if version == NET_VERSION and outputs != OUTPUTS:
        raise NetError(f"{path}: {outputs} outputs in a version {NET_VERSION} file")
    if (inputs, activation, qa, qb, scale) != (INPUTS, ACTIVATION_SCRELU, QA, QB, SCALE):
        raise NetError(f"{path}: unexpected layout or scales "
                       f"(inputs {inputs}, outputs {outputs}, activation {activation}, QA {qa}, QB {qb}, scale {scale})")
    body = data[NET_HEADER_SIZE:]
    if version == NET_VERSION:
        arch = make_arch(hidden)
    else:
        if len(body) < BUCKET_TABLES_SIZE or not 1 <= king_buckets <= 32 or not 1 <= outputs <= 16:
            raise NetError(f"{path}: bad version {version} header")
        arch = Arch(hidden, tuple(body[:64]), bool(flags & FLAG_MIRRORED), tuple(body[64:97]))
    if len(data) != network_size(hidden, arch):
        raise NetError(f"{path}: {len(data)} bytes, a network with {hidden} hidden needs {network_size(hidden, arch)}")
    if fnv1a64(body) != digest:
        raise NetError(f"{path}: content hash does not match")
    o = BUCKET_TABLES_SIZE if version == NET_VERSION_BUCKETS else 0

    def take(count, dtype):
        nonlocal o
        a = np.frombuffer(body, dtype=dtype, count=count, offset=o)
        o += a.nbytes
        return a

    kb, ob = arch.king_buckets, arch.output_buckets
    ft_weight = take(INPUTS * kb * hidden, "<i2").reshape(INPUTS * kb, hidden).astype(np.int16)
    ft_bias = take(hidden, "<i2").astype(np.int16)
    out_weight = take(2 * hidden * ob, "<i2").astype(np.int16)
    out_bias = take(ob, "<i4").astype(np.int64)
    return {"ft_weight": ft_weight, "ft_bias": ft_bias, "out_weight": out_weight,
            "out_bias": int(out_bias[0]) if version == NET_VERSION else out_bias, "arch": arch}


def trunc_div(a, b):
    """Integer division rounding toward zero, as C does."""
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def integer_cp(q, record):
    """The engine's exact integer evaluation of one record, side to move's view."""
    arch = arch_of(q)
    idx_stm, idx_other, _, bucket = bucketed_features(np.frombuffer(record, np.uint8).reshape(1, RECORD_SIZE), arch)
    hidden = q["ft_bias"].shape[0]
    out_w = q["out_weight"].reshape(-1, 2 * hidden)[int(bucket[0])]
    total = 0
    for idx, w in ((idx_stm, out_w[:hidden]), (idx_other, out_w[hidden:])):
        acc = q["ft_bias"].astype(np.int64) + q["ft_weight"][idx].astype(np.int64).sum(axis=0)
        assert acc.min() >= -32768 and acc.max() <= 32767, "accumulator overflows int16"
        c = np.clip(acc, 0, QA)
        prod = c * w.astype(np.int64)
        assert np.abs(prod).max(initial=0) <= 32767, "activation times weight overflows int16"
        total += int((prod * c).sum())
    out = trunc_div(total, QA) + int(out_biases(q)[int(bucket[0])])
    return trunc_div(out * SCALE, QA * QB)


def check_lines(q, fens=CHECK_FENS):
    return [f"{fen} ; {integer_cp(q, fen_record(fen))}" for fen in fens]


def write_check(path, q):
    with open(path, "w") as f:
        f.write("\n".join(check_lines(q)) + "\n")


def compare_float_integer(model, q, fens=CHECK_FENS):
    """Per position (fen, float cp, integer cp)."""
    records = np.frombuffer(b"".join(fen_record(f) for f in fens), np.uint8).reshape(-1, RECORD_SIZE)
    floats = float_cp(model, records)
    return [(fen, fl, integer_cp(q, fen_record(fen))) for fen, fl in zip(fens, floats)]


# ---------------------------------------------------------------------------
# Training

def split_indices(n, val_positions, seed):
    """(train, validation) global indices; the validation slice is a fixed seeded choice."""
    rng = np.random.default_rng([seed, 0x5EED])
    val = np.sort(rng.choice(n, size=val_positions, replace=False)) if val_positions else np.zeros(0, np.int64)
    keep = np.ones(n, bool)
    keep[val] = False
    return np.nonzero(keep)[0], val


class IndexStream:
    """An endless run of shuffled training indices: pass p is a permutation
    seeded by (seed, p), so any epoch's positions follow from its offset alone
    (a resumed run sees the same ones)."""

    def __init__(self, train_idx, seed):
        self.train_idx = train_idx
        self.seed = seed
        self.pass_no = -1
        self.perm = None

    def take(self, start, count):
        n = len(self.train_idx)
        out = []
        while count > 0:
            p, within = divmod(start, n)
            if p != self.pass_no:
                rng = np.random.default_rng([self.seed, p])
                self.perm = self.train_idx[rng.permutation(n)]
                self.pass_no = p
            piece = self.perm[within: within + count]
            out.append(piece)
            start += len(piece)
            count -= len(piece)
        return np.concatenate(out) if out else np.zeros(0, np.int64)


def batches(dataset, indices, batch_size, workers=1, prefetch=4, arch=V1_ARCH):
    """Decoded batch tensors of `indices` in order, prepared by background
    threads while the model trains on earlier ones (numpy releases the GIL)."""

    def make(i):
        return batch_tensors(dataset.gather(np.sort(indices[i: i + batch_size])), arch)

    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        pending = collections.deque()
        starts = iter(range(0, len(indices), batch_size))
        try:
            while True:
                for i in starts:
                    pending.append(pool.submit(make, i))
                    if len(pending) >= prefetch + workers:
                        break
                if not pending:
                    return
                yield pending.popleft().result()
        finally:
            for f in pending:
                f.cancel()


def targets(score, result, lam):
    return lam * (result / 2.0) + (1.0 - lam) * torch.sigmoid(score / SCALE)


def loss_sum(model, batch, lam, power):
    features, score, result, buckets = batch
    p = torch.sigmoid(model(features, buckets))
    return (p - targets(score, result, lam)).abs().pow(power).sum()


def evaluate_loss(model, dataset, indices, batch_size, lam, power, workers=1):
    if len(indices) == 0:
        return None
    total = 0.0
    with torch.no_grad():
        for batch in batches(dataset, indices, batch_size, workers, arch=model.arch):
            total += float(loss_sum(model, batch, lam, power))
    return total / len(indices)


def lr_factor(args, steps_per_epoch):
    total = max(1, args.epochs * steps_per_epoch)

    def cosine(step):
        t = min(step, total) / total
        return args.lr_final + (1.0 - args.lr_final) * 0.5 * (1.0 + math.cos(math.pi * t))

    def step_decay(step):
        return args.lr_gamma ** (step // max(1, args.lr_step_epochs * steps_per_epoch))

    return {"cosine": cosine, "step": step_decay, "constant": lambda step: 1.0}[args.lr_schedule]


def fmt_loss(x):
    return "-" if x is None else f"{x:.6f}"


def report_check(model, q):
    rows = compare_float_integer(model, q)
    worst = 0.0
    print("check positions: float cp, integer cp")
    for fen, fl, iq in rows:
        worst = max(worst, abs(fl - iq))
        print(f"  {fl:9.2f} {iq:6d}  {fen}")
    print(f"largest float - integer difference: {worst:.2f} cp")
    if model.quant_aware:
        model.quant_aware = False
        unrounded = max(abs(fl - iq) for _, fl, iq in compare_float_integer(model, q))
        model.quant_aware = True
        print(f"largest difference of the unrounded float network: {unrounded:.2f} cp")
    return worst


def init_model(model, path):
    """Sets the model's weights from a network file (its factoriser, if any,
    starts at zero) or from a checkpoint's model; the optimiser starts anew."""
    with open(path, "rb") as f:
        magic = f.read(4)
    if magic == NET_MAGIC:
        q = read_network(path)
        if arch_of(q) != model.arch:
            raise NetError(f"{path}: its shape differs from the one asked for")
        with torch.no_grad():
            model.ft.weight.copy_(torch.from_numpy(q["ft_weight"].astype(np.float64) / QA))
            model.ft_bias.copy_(torch.from_numpy(q["ft_bias"].astype(np.float64) / QA))
            model.out.weight.copy_(torch.from_numpy(q["out_weight"].astype(np.float64) / QB).view_as(model.out.weight))
            model.out.bias.copy_(torch.from_numpy(out_biases(q).astype(np.float64) / (QA * QB)))
            if model.factor is not None:
                model.factor.zero_()
    else:
        state = torch.load(path)
        model.load_state_dict(state["model"])


def arch_for(args, checkpoint):
    if checkpoint:
        return checkpoint.get("arch") or make_arch(checkpoint["hidden"])
    if args.init:
        with open(args.init, "rb") as f:
            if f.read(4) == NET_MAGIC:
                return arch_of(read_network(args.init))
        state = torch.load(args.init)
        return state.get("arch") or make_arch(state["hidden"])
    return make_arch(args.hidden, args.king_buckets, args.output_buckets)


def progress_line(epoch, epochs, done, total, loss, started, run_left_positions):
    seconds = max(time.time() - started, 1e-9)
    rate = done / seconds
    left = (total - done) / rate if rate else 0.0
    run_left = run_left_positions / rate if rate else 0.0
    return (f"epoch {epoch + 1}/{epochs}  {100.0 * done / max(total, 1):5.1f}%  train {fmt_loss(loss)}  "
            f"{rate:.0f} pos/s  {left:.0f} s left in the epoch, {run_left:.0f} s in the run")


def train(args):
    threads = args.threads or os.cpu_count()
    torch.set_num_threads(threads)
    # One decoding thread keeps up with about four torch threads.
    workers = max(1, threads // 4)
    torch.manual_seed(args.seed)
    dataset = Dataset(args.data, args.max_positions)
    n = len(dataset)
    if n < 2:
        raise DataError("need at least 2 records to train")
    if args.val_data:
        val_set = Dataset(args.val_data)
        train_idx = np.arange(n, dtype=np.int64)
        val_idx = np.arange(len(val_set), dtype=np.int64)
    else:
        val_set = dataset
        val_positions = args.val_positions if args.val_positions is not None else min(100_000, n // 100)
        val_positions = min(val_positions, n - 1)
        train_idx, val_idx = split_indices(n, val_positions, args.seed)
    epoch_positions = args.epoch_positions or len(train_idx)
    steps_per_epoch = math.ceil(epoch_positions / args.batch_size)
    print(f"{n} positions: {len(train_idx)} training, {len(val_idx)} validation; "
          f"{epoch_positions} per epoch, {steps_per_epoch} steps of {args.batch_size}; "
          f"{torch.get_num_threads()} threads", flush=True)

    checkpoint = torch.load(args.resume) if args.resume else None
    arch = arch_for(args, checkpoint)
    factoriser = checkpoint.get("factoriser") if checkpoint else (False if args.no_factoriser else None)
    model = Network(quant_aware=not args.no_quant_aware, arch=arch, factoriser=factoriser)
    print(f"network: {arch.king_buckets} king bucket(s){', mirrored' if arch.mirrored else ''}, "
          f"{arch.hidden} hidden, {arch.output_buckets} output bucket(s)"
          f"{', factoriser' if model.factor is not None else ''}; file version {arch.version}", flush=True)
    if args.init and not checkpoint:
        init_model(model, args.init)
        print(f"starting from {args.init}", flush=True)
    optimizer = torch.optim.AdamW(model.parameters(), lr=args.lr, weight_decay=args.weight_decay)
    scheduler = torch.optim.lr_scheduler.LambdaLR(optimizer, lr_factor(args, steps_per_epoch))
    first_epoch = 0
    if checkpoint:
        model.load_state_dict(checkpoint["model"])
        optimizer.load_state_dict(checkpoint["optimizer"])
        scheduler.load_state_dict(checkpoint["scheduler"])
        first_epoch = checkpoint["epoch"] + 1
        print(f"resumed from {args.resume} after epoch {first_epoch}", flush=True)
    model.clamp_()

    stream = IndexStream(train_idx, args.seed)
    history = []
    for epoch in range(first_epoch, args.epochs):
        start = time.time()
        indices = stream.take(epoch * epoch_positions, epoch_positions)
        model.train()
        total = 0.0
        done = 0
        last_report = start
        for batch in batches(dataset, indices, args.batch_size, workers, arch=arch):
            loss = loss_sum(model, batch, args.lam, args.loss_power)
            optimizer.zero_grad(set_to_none=True)
            (loss / len(batch[1])).backward()
            optimizer.step()
            scheduler.step()
            model.clamp_()
            total += float(loss)
            done += len(batch[1])
            if args.progress and time.time() - last_report >= args.progress and done < len(indices):
                last_report = time.time()
                run_left = len(indices) - done + (args.epochs - epoch - 1) * epoch_positions
                print(progress_line(epoch, args.epochs, done, len(indices), total / done, start, run_left), flush=True)
        train_loss = total / len(indices)
        seconds = time.time() - start
        model.eval()
        val_loss = evaluate_loss(model, val_set, val_idx, args.batch_size, args.lam, args.loss_power, workers)
        history.append((epoch, train_loss, val_loss))
        rate = len(indices) / seconds
        print(f"epoch {epoch + 1}/{args.epochs}  train {fmt_loss(train_loss)}  val {fmt_loss(val_loss)}  "
              f"{seconds:.1f} s  {rate:.0f} pos/s  lr {optimizer.param_groups[0]['lr']:.2e}  "
              f"{(args.epochs - epoch - 1) * epoch_positions / rate:.0f} s left",
              flush=True)
        if args.checkpoint:
            tmp = f"{args.checkpoint}.tmp"
            torch.save({"model": model.state_dict(), "optimizer": optimizer.state_dict(),
                        "scheduler": scheduler.state_dict(), "epoch": epoch, "hidden": arch.hidden,
                        "arch": arch, "factoriser": model.factor is not None}, tmp)
            os.replace(tmp, args.checkpoint)
        if args.out:
            write_network(args.out, quantise(model))

    if args.out:
        q = quantise(model)
        write_network(args.out, q)
        check = args.check or args.out + ".check"
        write_check(check, q)
        print(f"wrote {args.out} and {check}")
        report_check(model, q)
    return model, history


def run_eval(net, fens):
    q = read_network(net)
    for fen in fens or CHECK_FENS:
        print(f"{fen} ; {integer_cp(q, fen_record(fen))}")


class HelpFormatter(argparse.ArgumentDefaultsHelpFormatter):
    def _get_help_string(self, action):
        if action.default is None or "default" in (action.help or ""):
            return action.help
        return super()._get_help_string(action)


def parse_args(argv):
    ap = argparse.ArgumentParser(description="Train Kerto's evaluation network.", formatter_class=HelpFormatter)
    ap.add_argument("data", nargs="*", help="training data files (with --eval: FENs)", default=None)
    ap.add_argument("--eval", metavar="NET", help="print the network file's cp for the FENs given "
                    "(the check positions when none) and exit")
    ap.add_argument("--out", metavar="NET", help="network file to write (after each epoch and at the end)")
    ap.add_argument("--check", metavar="PATH", help="check file (default: NET.check)")
    ap.add_argument("--hidden", type=int, default=256, help="neurons per view")
    ap.add_argument("--epochs", type=int, default=10, help="epochs in the whole run")
    ap.add_argument("--epoch-positions", type=int, help="positions per epoch (default: all training positions)")
    ap.add_argument("--max-positions", type=int, help="use only the first N records")
    ap.add_argument("--val-positions", type=int, help="validation positions (default: 1%%, at most 100000)")
    ap.add_argument("--batch-size", type=int, default=16384, help="positions per step")
    ap.add_argument("--lr", type=float, default=1e-3, help="AdamW learning rate at the start")
    ap.add_argument("--lr-schedule", choices=("cosine", "step", "constant"), default="cosine",
                    help="decay over the run's steps")
    ap.add_argument("--lr-final", type=float, default=0.01, help="cosine: final lr as a fraction of --lr")
    ap.add_argument("--lr-step-epochs", type=int, default=3, help="step: epochs between decays")
    ap.add_argument("--lr-gamma", type=float, default=0.3, help="step: lr factor per decay")
    ap.add_argument("--weight-decay", type=float, default=0.01, help="AdamW weight decay")
    ap.add_argument("--lambda", dest="lam", type=float, default=0.3,
                    help="weight of the game result in the target (the rest: the search score)")
    ap.add_argument("--loss-power", type=float, default=2.0, help="exponent of |prediction - target|")
    ap.add_argument("--no-quant-aware", action="store_true",
                    help="train the unrounded network (by default the forward pass uses the file's rounded weights)")
    ap.add_argument("--seed", type=int, default=1, help="seeds the weights, validation slice and shuffles")
    ap.add_argument("--threads", type=int, help="torch threads (default: all cores)")
    ap.add_argument("--checkpoint", metavar="PATH", help="save model, optimiser and schedule after each epoch")
    ap.add_argument("--resume", metavar="PATH", help="continue from a checkpoint")
    ap.add_argument("--init", metavar="NET", help="start from a network file or a checkpoint's weights "
                    "(its shape; a fresh optimiser and schedule)")
    ap.add_argument("--val-data", nargs="+", metavar="FILE", help="validation positions from these files "
                    "(then every position of the data trains)")
    ap.add_argument("--king-buckets", default="none", help="none, " + ", ".join(KING_BUCKET_PRESETS) +
                    ", or 32 (mirrored) or 64 comma-separated buckets by own king square")
    ap.add_argument("--output-buckets", type=int, default=1, help="output buckets by the number of pieces")
    ap.add_argument("--no-factoriser", action="store_true", help="train king buckets without shared rows")
    ap.add_argument("--progress", type=float, default=30.0, help="seconds between progress lines in an epoch "
                    "(0: none)")
    args = ap.parse_args(argv)
    if args.eval is None:
        if not args.data:
            ap.error("give training data files (or --eval NET)")
        if args.hidden < 1 or args.batch_size < 1 or args.epochs < 0:
            ap.error("--hidden and --batch-size must be positive, --epochs not negative")
        if not 0.0 <= args.lam <= 1.0:
            ap.error("--lambda must be within [0, 1]")
        try:
            make_arch(args.hidden, args.king_buckets, args.output_buckets)
        except ValueError as e:
            ap.error(str(e))
    return args


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        if args.eval is not None:
            run_eval(args.eval, args.data)
        else:
            if torch is None:
                raise DataError("training needs torch (Debian: python3-torch; run with /usr/bin/python3)")
            train(args)
    except (DataError, NetError, ValueError) as e:
        print(f"error: {e}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
