#!/usr/bin/python3
"""Fits the win/draw/loss model to Kerto's own self-play records.

Model, for a score s in centipawns from the side to move's view and the
material m on the board (pawn 1, knight and bishop 3, rook 5, queen 9, both
sides, 78 and more counted as 78):
    win  = 1 / (1 + exp((a(m) - s) / b(m)))
    loss = 1 / (1 + exp((a(m) + s) / b(m)))
    draw = 1 - win - loss
with a and b the maximum-likelihood values for the records of each material
count, smoothed over neighbouring counts. Games are split into a fitting
part and a held-out part (every fifth game; a game's records are
consecutive), and the held-out part gives the calibration table.

usage: /usr/bin/python3 tools/strength/fit_wdl.py DATA.bin [--header src/report/wdl_coefficients.h]
                                              [--table OUT.txt]
"""
import sys
import warnings

import numpy as np

warnings.filterwarnings("ignore", category=RuntimeWarning)  # exp overflows to a 0 or 1 odds, as meant

HEADER = 32
RECORD = np.dtype([("occ", "<u8"), ("pieces", "u1", 16), ("side_ep", "u1"), ("half", "u1"),
                   ("full", "<u2"), ("score", "<i2"), ("result", "u1"), ("spare", "u1")])
VALUE = np.array([1, 3, 3, 5, 9, 0] * 2 + [0] * 4)
M_HI = 78
SCORE_CAP = 4000  # larger scores are mates or near-mates: no information for the curve


def load(path):
    raw = np.fromfile(path, dtype=np.uint8)
    body = raw[HEADER:]
    body = body[: len(body) // 32 * 32]
    rec = body.view(RECORD)
    nib = np.empty((len(rec), 32), dtype=np.uint8)
    pieces = np.ascontiguousarray(rec["pieces"])
    nib[:, 0::2] = pieces & 15
    nib[:, 1::2] = pieces >> 4
    count = np.unpackbits(np.ascontiguousarray(rec["occ"]).view(np.uint8).reshape(-1, 8), axis=1).sum(axis=1)
    used = np.arange(32)[None, :] < count[:, None]
    material = (VALUE[nib] * used).sum(axis=1)
    full = rec["full"].astype(np.int64)
    # A game's records are consecutive, in move order: a new game starts where
    # the move number falls back.
    game = np.concatenate([[0], np.cumsum(np.diff(full) < 0)])
    return rec["score"].astype(np.float64), rec["result"].astype(np.int64), material, game


def probabilities(s, a, b):
    win = 1.0 / (1.0 + np.exp((a - s) / b))
    loss = 1.0 / (1.0 + np.exp((a + s) / b))
    return win, np.clip(1.0 - win - loss, 1e-9, 1.0), loss


def bucket_fit(s, res):
    """The maximum-likelihood (a, b) of one material bucket, by a grid that
    narrows round its best point: two parameters, no solver needed."""
    def f(a, b):
        w, d, l = probabilities(s, a, b)
        p = np.where(res == 2, w, np.where(res == 1, d, l))
        return -np.sum(np.log(np.maximum(p, 1e-12)))
    a_lo, a_hi, b_lo, b_hi = 0.0, 1500.0, 20.0, 1500.0
    best = (f(300.0, 200.0), 300.0, 200.0)
    for _ in range(6):
        for a in np.linspace(a_lo, a_hi, 13):
            for b in np.linspace(b_lo, b_hi, 13):
                v = f(a, b)
                if v < best[0]:
                    best = (v, a, b)
        _, a, b = best
        da, db = (a_hi - a_lo) / 6, (b_hi - b_lo) / 6
        a_lo, a_hi = max(a - da, -500.0), a + da
        b_lo, b_hi = max(b - db, 5.0), b + db
    return best[1], best[2]


def fit(s, res, m):
    """a and b for every material count 0..MATERIAL_MAX: a fit of the
    records with that count (and its neighbours where there are few),
    smoothed over five counts."""
    mc = np.minimum(m, M_HI)
    rng = np.random.default_rng(2)
    As, Bs = np.zeros(M_HI + 1), np.zeros(M_HI + 1)
    for k in range(M_HI + 1):
        width = 0
        while True:
            sel = np.where(np.abs(mc - k) <= width)[0]
            if len(sel) >= 4000 or width > 8:
                break
            width += 1
        if len(sel) > 60000:
            sel = rng.choice(sel, 60000, replace=False)
        As[k], Bs[k] = bucket_fit(s[sel], res[sel])
    kernel = np.array([1, 2, 3, 2, 1], dtype=float)
    kernel /= kernel.sum()
    smooth = lambda v: np.convolve(np.pad(v, 2, mode="edge"), kernel, mode="valid")
    return smooth(As), smooth(Bs)


def write_header(path, As, Bs, summary, data):
    rows = []
    for k in range(0, M_HI + 1, 8):
        rows.append("    " + " ".join(f"{{{a}, {b}}}," for a, b in zip(As[k:k + 8], Bs[k:k + 8])))
    text = f"""// Written by tools/strength/fit_wdl.py from {data.split('/')[-1]}; do not edit.
// {summary}
#pragma once

namespace wdl {{

struct ModelParameters {{
    short shift;   // a: the score (centipawns) at which a win is as likely as not
    short spread;  // b: centipawns per unit of the logistic
}};

constexpr int MATERIAL_MAX = {M_HI};
// By material count 0..MATERIAL_MAX (pawn 1, knight and bishop 3, rook 5,
// queen 9, both sides; more counts as MATERIAL_MAX).
constexpr ModelParameters MODEL[MATERIAL_MAX + 1] = {{
""" + "\n".join(rows) + """
};

}  // namespace wdl
"""
    with open(path, "w") as f:
        f.write(text)


def main():
    if len(sys.argv) < 2 or sys.argv[1] in ("-h", "--help"):
        sys.exit(__doc__)
    s, res, m, game = load(sys.argv[1])
    keep = np.abs(s) < SCORE_CAP
    s, res, m, game = s[keep], res[keep], m[keep], game[keep]
    held = game % 5 == 4
    fit_idx = np.where(~held)[0]
    rng = np.random.default_rng(1)
    sample = rng.choice(fit_idx, size=min(len(fit_idx), 1500000), replace=False)
    As, Bs = fit(s[sample], res[sample], m[sample])
    As, Bs = np.round(As).astype(int), np.round(Bs).astype(int)
    mh = np.minimum(m[held], M_HI)
    w, d, l = probabilities(s[held], As[mh], Bs[mh])
    r = res[held]
    p = np.where(r == 2, w, np.where(r == 1, d, l))
    summary = (f"records {len(s)} (|score| < {SCORE_CAP}), games {game.max() + 1}; fitted on {len(sample)} "
               f"of the fitting games, held out {held.sum()} (every fifth game); held-out log loss "
               f"{-np.mean(np.log(np.maximum(p, 1e-12))):.4f}")
    print("# " + summary)
    if "--header" in sys.argv:
        write_header(sys.argv[sys.argv.index("--header") + 1], As, Bs, summary, sys.argv[1])
    lines = ["outcome  bin       positions  predicted  observed  gap"]
    worst = 0.0
    for name, p, hit in (("win", w, r == 2), ("draw", d, r == 1), ("loss", l, r == 0)):
        for k in range(10):
            sel = (p >= k / 10) & (p < (k + 1) / 10 if k < 9 else p <= 1.0)
            if sel.sum() < 200:
                continue
            pred, obs = 100 * p[sel].mean(), 100 * hit[sel].mean()
            worst = max(worst, abs(pred - obs))
            lines.append(f"{name:<8} {k * 10:>2}-{k * 10 + 10:<3}% {sel.sum():>10}  {pred:8.1f}  {obs:8.1f}  {obs - pred:+5.1f}")
    lines.append(f"largest gap {worst:.1f} points")
    text = "\n".join(lines)
    print(text)
    if "--table" in sys.argv:
        with open(sys.argv[sys.argv.index("--table") + 1], "w") as f:
            f.write(text + "\n")


if __name__ == "__main__":
    main()
