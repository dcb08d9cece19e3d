"""The SPSA driver (tools/tune/spsa.py) against a stand-in match whose
result is a known function of the values: it moves toward the optimum, and
a run stopped and resumed from its state file ends where one run ends.

    python3 -m unittest tests/tools/tune/spsa_test.py
"""

import math
import os
import random
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "tune"))
import spsa  # noqa: E402

OPTIMUM = {"Margin": 140, "Depth": 3}
SCALE = {"Margin": 60.0, "Depth": 4.0}


def lines():
    return ("Margin, int, 60, 0, 300, 12, 0.002\n"
            "Depth, int, 9, 1, 12, 1, 0.002\n"
            "not an spsa line\n")


def strength(values):
    """Higher is better, best at OPTIMUM."""
    return -sum(((values[n] - OPTIMUM[n]) / SCALE[n]) ** 2 for n in OPTIMUM)


def stand_in_match(upper, lower, seed):
    """Two games whose odds follow the strength of each side."""
    rng = random.Random(seed)
    p_upper = 1.0 / (1.0 + math.exp(-2.0 * (strength(upper) - strength(lower))))
    wins = losses = draws = 0
    for _ in range(2):
        x = rng.random()
        if x < 0.2:
            draws += 1
        elif rng.random() < p_upper:
            wins += 1
        else:
            losses += 1
    return wins, losses, draws


def distance(params):
    return math.sqrt(sum(((p.value - OPTIMUM[p.name]) / SCALE[p.name]) ** 2 for p in params))


class SpsaTest(unittest.TestCase):
    def test_reads_the_engines_spsa_lines(self):
        params = spsa.parse_spsa_lines(lines())
        self.assertEqual([p.name for p in params], ["Margin", "Depth"])
        self.assertEqual((params[0].value, params[0].low, params[0].high, params[0].c_end), (60, 0, 300, 12))
        self.assertEqual(params[1].clamp(40), 12)
        self.assertEqual(params[1].clamp(-3), 1)

    def test_moves_toward_the_optimum_and_stays_in_range(self):
        params = spsa.parse_spsa_lines(lines())
        start = distance(params)
        tuner = spsa.Tuner(params, None, 4000, 7, stand_in_match)
        tuner.run(10 ** 6, 8, report=lambda line: None)
        self.assertEqual(tuner.iteration, 4000)
        self.assertEqual(tuner.games, 8000)
        self.assertLess(distance(params), 0.4 * start)
        for p in params:
            self.assertTrue(p.low <= p.value <= p.high)

    def test_a_resumed_run_ends_where_one_run_ends(self):
        with tempfile.TemporaryDirectory() as work:
            whole = spsa.parse_spsa_lines(lines())
            spsa.Tuner(whole, os.path.join(work, "whole.json"), 600, 3, stand_in_match).run(10 ** 6, 4, lambda s: None)
            state = os.path.join(work, "parts.json")
            first = spsa.parse_spsa_lines(lines())
            spsa.Tuner(first, state, 600, 3, stand_in_match).run(75, 4, lambda s: None)  # 300 iterations
            resumed = spsa.parse_spsa_lines(lines())
            tuner = spsa.Tuner(resumed, state, 600, 99, stand_in_match)  # the state's seed wins
            self.assertEqual(tuner.iteration, 300)
            tuner.run(10 ** 6, 4, lambda s: None)
            self.assertEqual(tuner.iteration, 600)
            for a, b in zip(whole, resumed):
                self.assertAlmostEqual(a.value, b.value, places=9, msg=a.name)

    def test_perturbations_are_signs_fixed_by_seed_and_iteration(self):
        self.assertEqual(spsa.perturbation(5, 17, 6), spsa.perturbation(5, 17, 6))
        self.assertTrue(all(s in (-1, 1) for s in spsa.perturbation(5, 17, 50)))
        self.assertNotEqual(spsa.perturbation(5, 17, 50), spsa.perturbation(5, 18, 50))


if __name__ == "__main__":
    unittest.main()
