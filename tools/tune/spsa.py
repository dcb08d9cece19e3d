#!/usr/bin/env python3
"""SPSA tuning of Kerto's search numbers on one machine.

Each iteration perturbs every number by +-c_k at random, plays a pair of
games (one opening, both colours) between the engine with the numbers moved
up and the engine with them moved down, and moves the numbers by the result:
theta_i += a_k * (wins - losses of the upper side) * delta_i / c_k. The
schedules are OpenBench's: from each number's final perturbation c_end and
the final rate r_end, c = c_end * N^gamma, a = r_end * c_end^2 * (A + N)^alpha,
c_k = c / (k + 1)^gamma, a_k = a / (A + k + 1)^alpha, A = N / 10.

    tools/tune/spsa.py --engine build-tune/kerto --state tune/state.json \\
        --iterations 10000 --concurrency 12 [--tc 8+0.08] [--only A,B,...]

The engine is a tuning build (cmake -DKERTO_TUNE=ON): its UCI command
"spsa" prints the numbers as "name, int, value, min, max, c_end, r_end",
which is also the input of an OpenBench SPSA test; at scale the same lines
run there. The state file keeps the numbers, the iteration and the games, so
a run stopped by hand resumes where it was. Each batch prints the games
played and the numbers.
"""

import argparse
import concurrent.futures
import json
import math
import os
import random
import re
import subprocess
import sys
import tempfile

ALPHA = 0.602
GAMMA = 0.101
A_SHARE = 0.1


class Param:
    def __init__(self, name, value, low, high, c_end, r_end):
        self.name, self.value, self.low, self.high = name, float(value), int(low), int(high)
        self.c_end, self.r_end = float(c_end), float(r_end)

    def clamp(self, x):
        return min(max(x, self.low), self.high)


def parse_spsa_lines(text):
    """The "name, int, value, min, max, c_end, r_end" lines of a text."""
    params = []
    for line in text.splitlines():
        fields = [f.strip() for f in line.split(",")]
        if len(fields) != 7 or fields[1] != "int":
            continue
        name, _, value, low, high, c_end, r_end = fields
        params.append(Param(name, int(value), int(low), int(high), float(c_end), float(r_end)))
    return params


def engine_params(engine):
    out = subprocess.run([engine], input="uci\nspsa\nquit\n", capture_output=True, text=True, timeout=60).stdout
    params = parse_spsa_lines(out)
    if not params:
        sys.exit(f"spsa: {engine} prints no SPSA lines (a build with -DKERTO_TUNE=ON is needed)")
    return params


class Schedule:
    """OpenBench's gain sequences for a run of `iterations`."""

    def __init__(self, iterations):
        self.n = iterations
        self.big_a = A_SHARE * iterations

    def c_k(self, p, k):
        return p.c_end * self.n ** GAMMA / (k + 1) ** GAMMA

    def a_k(self, p, k):
        a = p.r_end * p.c_end ** 2 * (self.big_a + self.n) ** ALPHA
        return a / (self.big_a + k + 1) ** ALPHA


def perturbation(seed, k, count):
    """The signs of iteration k: the same for the same seed, so that a resumed run draws what one run would."""
    rng = random.Random(f"{seed}:{k}")
    return [rng.choice((-1, 1)) for _ in range(count)]


class FastchessPair:
    """One pair of games with fastchess: the upper numbers against the lower."""

    RESULT = re.compile(r"Wins: (\d+), Losses: (\d+), Draws: (\d+)")

    def __init__(self, fastchess, engine, tc, openings, hash_mb, extra):
        self.fastchess, self.engine, self.tc, self.openings = fastchess, engine, tc, openings
        self.hash_mb, self.extra = hash_mb, extra

    def __call__(self, upper, lower, seed):
        def engine_args(name, values):
            return ["-engine", f"cmd={self.engine}", f"name={name}"] + [f"option.{k}={v}" for k, v in values.items()]

        args = ([self.fastchess] + engine_args("upper", upper) + engine_args("lower", lower) +
                ["-each", f"tc={self.tc}", f"option.Hash={self.hash_mb}", "option.OwnBook=false", "option.Threads=1",
                 "-openings", f"file={self.openings}", "format=epd", "order=random", f"-srand", str(seed),
                 "-rounds", "1", "-games", "2", "-repeat", "-concurrency", "1", "-recover"] + self.extra)
        with tempfile.TemporaryDirectory(prefix="kerto-spsa-") as work:
            out = subprocess.run(args, cwd=work, capture_output=True, text=True).stdout
        found = self.RESULT.findall(out)
        if not found:
            raise RuntimeError("fastchess gave no result:\n" + out[-2000:])
        wins, losses, draws = map(int, found[-1])
        return wins, losses, draws


class Tuner:
    def __init__(self, params, state_path, iterations, seed, match):
        self.params = params
        self.state_path = state_path
        self.schedule = Schedule(iterations)
        self.seed = seed
        self.match = match
        self.iteration = 0
        self.games = 0
        self.score = [0, 0, 0]  # wins, losses, draws of the upper side
        self.load()

    def load(self):
        if not self.state_path or not os.path.exists(self.state_path):
            return
        with open(self.state_path) as f:
            state = json.load(f)
        self.iteration, self.games, self.seed = state["iteration"], state["games"], state["seed"]
        self.score = state.get("score", self.score)
        self.schedule = Schedule(state["iterations"])
        values = state["values"]
        for p in self.params:
            if p.name in values:
                p.value = float(values[p.name])

    def save(self):
        if not self.state_path:
            return
        state = {"iteration": self.iteration, "iterations": self.schedule.n, "games": self.games, "seed": self.seed,
                 "score": self.score, "values": {p.name: p.value for p in self.params}}
        folder = os.path.dirname(os.path.abspath(self.state_path))
        os.makedirs(folder, exist_ok=True)
        fd, tmp = tempfile.mkstemp(dir=folder, prefix=".spsa-state-")
        with os.fdopen(fd, "w") as f:
            json.dump(state, f, indent=1, sort_keys=True)
        os.replace(tmp, self.state_path)  # a stop mid-write leaves the last whole state

    def pair_values(self, k):
        signs = perturbation(self.seed, k, len(self.params))
        upper, lower = {}, {}
        for p, s in zip(self.params, signs):
            step = self.schedule.c_k(p, k) * s
            upper[p.name] = int(round(p.clamp(p.value + step)))
            lower[p.name] = int(round(p.clamp(p.value - step)))
        return signs, upper, lower

    def apply(self, k, signs, result):
        wins, losses, draws = result
        self.games += wins + losses + draws
        self.score = [self.score[0] + wins, self.score[1] + losses, self.score[2] + draws]
        for p, s in zip(self.params, signs):
            p.value = p.clamp(p.value + self.schedule.a_k(p, k) * (wins - losses) * s / self.schedule.c_k(p, k))

    def run(self, batches, concurrency, report=print):
        with concurrent.futures.ThreadPoolExecutor(max_workers=concurrency) as pool:
            for _ in range(batches):
                if self.iteration >= self.schedule.n:
                    break
                ks = range(self.iteration, min(self.iteration + concurrency, self.schedule.n))
                planned = {k: self.pair_values(k) for k in ks}
                futures = {k: pool.submit(self.match, planned[k][1], planned[k][2], self.seed * 1000003 + k) for k in ks}
                # Applied in the order of the iterations, whatever order the games end in.
                for k in ks:
                    self.apply(k, planned[k][0], futures[k].result())
                self.iteration = ks[-1] + 1
                self.save()
                report(self.summary())

    def summary(self):
        values = ", ".join(f"{p.name} {p.value:.1f}" for p in self.params)
        w, l, d = self.score
        return f"iteration {self.iteration}/{self.schedule.n}, games {self.games} (upper +{w} ={d} -{l}): {values}"


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--engine", required=True, help="a tuning build of kerto")
    ap.add_argument("--state", required=True, help="state file: written after every batch, read to resume")
    ap.add_argument("--iterations", type=int, default=10000, help="pairs of games of the whole run")
    ap.add_argument("--batches", type=int, default=10 ** 9, help="batches to play now (default: to the end)")
    ap.add_argument("--concurrency", type=int, default=max(1, (os.cpu_count() or 2) - 2))
    ap.add_argument("--tc", default="8+0.08")
    ap.add_argument("--hash", type=int, default=16)
    ap.add_argument("--only", default="", help="comma-separated names to tune; the others keep their values")
    ap.add_argument("--params", help="a file of SPSA lines instead of the engine's")
    ap.add_argument("--seed", type=int, default=1)
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    ap.add_argument("--fastchess", default=os.environ.get("FASTCHESS", os.path.join(root, "..", "shared", "tools", "fastchess")))
    ap.add_argument("--openings", default=os.environ.get(
        "OPENINGS", os.path.join(root, "..", "shared", "testdata", "openings-lichess.epd")))
    ap.add_argument("fastchess_args", nargs="*", help="more fastchess arguments, after --")
    args = ap.parse_args(argv)

    if args.params:
        with open(args.params) as f:
            params = parse_spsa_lines(f.read())
    else:
        params = engine_params(args.engine)
    if args.only:
        wanted = set(args.only.split(","))
        unknown = wanted - {p.name for p in params}
        if unknown:
            sys.exit("spsa: no such numbers: " + ", ".join(sorted(unknown)))
        params = [p for p in params if p.name in wanted]
    match = FastchessPair(os.path.abspath(args.fastchess), os.path.abspath(args.engine), args.tc,
                          os.path.abspath(args.openings), args.hash, args.fastchess_args)
    tuner = Tuner(params, args.state, args.iterations, args.seed, match)
    print(f"spsa: {len(params)} numbers, iteration {tuner.iteration} of {tuner.schedule.n}, state {args.state}")
    tuner.run(args.batches, args.concurrency)
    print("spsa: the values, as SPSA lines:")
    for p in params:
        print(f"{p.name}, int, {int(round(p.value))}, {p.low}, {p.high}, {p.c_end:g}, {p.r_end:g}")


if __name__ == "__main__":
    main()
