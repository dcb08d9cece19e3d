"""Tests of the network trainer. Run from the repository root:
    /usr/bin/python3 -m unittest tools/nnue/test_train.py
"""

import contextlib
import io
import os
import struct
import sys
import tempfile
import unittest

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import train as T  # noqa: E402

torch.set_num_threads(2)

HEADER = b"KRTD" + struct.pack("<II", 1, 32) + bytes(20)


def write_file(path, records, header=HEADER, tail=b""):
    with open(path, "wb") as f:
        f.write(header + b"".join(records) + tail)


def read(path, mode="rb"):
    with open(path, mode) as f:
        return f.read()


def records_array(records):
    return np.frombuffer(b"".join(records), np.uint8).reshape(-1, 32)


def small_network(seed=3, hidden=16, arch=None):
    """A network with weights large enough that rounding and clipping matter."""
    torch.manual_seed(seed)
    m = T.Network(hidden, arch=arch)
    with torch.no_grad():
        m.ft.weight.normal_(0.0, 0.15)
        if m.factor is not None:
            m.factor.normal_(0.0, 0.1)
        m.ft_bias.uniform_(-0.2, 0.6)
        m.out.weight.uniform_(-0.5, 0.5)
        m.out.bias.fill_(0.05)
    return m


def random_records(n, seed):
    """Random positions with a learnable score: material from the side to move's view."""
    rng = np.random.default_rng(seed)
    values = [100, 300, 300, 500, 900, 0]
    out = []
    for _ in range(n):
        squares = rng.choice(64, size=rng.integers(2, 20), replace=False)
        pieces = [(int(squares[0]), 0, 5), (int(squares[1]), 1, 5)]
        pieces += [(int(s), int(rng.integers(2)), int(rng.integers(5))) for s in squares[2:]]
        black = bool(rng.integers(2))
        material = sum(values[k] * (1 if c == int(black) else -1) for _, c, k in pieces)
        score = int(np.clip(material, -3000, 3000))
        result = 2 if score > 200 else (0 if score < -200 else 1)
        out.append(T.encode_record(pieces, black, score=score, result=result))
    return out


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.dir = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)


class DataFileTest(TempDirTest):
    def test_reads_whole_records(self):
        recs = random_records(5, 1)
        write_file(self.path("d.bin"), recs)
        data, cut = T.open_data_file(self.path("d.bin"))
        self.assertEqual(cut, 0)
        self.assertEqual(data.tobytes(), b"".join(recs))

    def test_header_only_file_has_no_records(self):
        write_file(self.path("d.bin"), [])
        data, cut = T.open_data_file(self.path("d.bin"))
        self.assertEqual((data.shape, cut), ((0, 32), 0))

    def test_cut_last_record_is_left_out_with_a_warning(self):
        recs = random_records(3, 2)
        write_file(self.path("d.bin"), recs, tail=b"\x01" * 7)
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            data, cut = T.open_data_file(self.path("d.bin"))
        self.assertEqual(cut, 7)
        self.assertEqual(data.tobytes(), b"".join(recs))
        self.assertIn("warning", err.getvalue())
        self.assertIn(self.path("d.bin"), err.getvalue())

    def test_bad_headers_are_refused_naming_the_file(self):
        cases = [
            ("short", HEADER[:10], "shorter"),
            ("magic", b"KRTX" + HEADER[4:], "magic"),
            ("version", b"KRTD" + struct.pack("<II", 2, 32) + bytes(20), "version 2"),
            ("record size", b"KRTD" + struct.pack("<II", 1, 24) + bytes(20), "record size 24"),
            ("reserved", HEADER[:31] + b"\x01", "not zero"),
        ]
        for name, header, words in cases:
            with self.subTest(name):
                path = self.path(name.replace(" ", "_") + ".bin")
                write_file(path, random_records(2, 3) if len(header) == 32 else [], header=header)
                with self.assertRaises(T.DataError) as e:
                    T.open_data_file(path)
                self.assertIn(path, str(e.exception))
                self.assertIn(words, str(e.exception))
        with self.assertRaises(T.DataError):
            T.open_data_file(self.path("missing.bin"))

    def test_main_reports_a_bad_file_and_fails(self):
        path = self.path("bad.bin")
        write_file(path, [], header=b"XXXX" + HEADER[4:])
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            self.assertEqual(T.main([path, "--epochs", "1", "--threads", "1"]), 2)
        self.assertIn(f"error: {path}", err.getvalue())

    def test_files_are_concatenated_and_cut_by_max_positions(self):
        a, b = random_records(4, 4), random_records(3, 5)
        write_file(self.path("a.bin"), a)
        write_file(self.path("b.bin"), b)
        both = records_array(a + b)
        ds = T.Dataset([self.path("a.bin"), self.path("b.bin")])
        self.assertEqual(len(ds), 7)
        idx = np.array([6, 0, 3, 4, 4])
        np.testing.assert_array_equal(ds.gather(idx), both[idx])
        ds = T.Dataset([self.path("a.bin"), self.path("b.bin")], max_positions=5)
        self.assertEqual(len(ds), 5)
        np.testing.assert_array_equal(ds.gather(np.arange(5)), both[:5])


class DecoderTest(unittest.TestCase):
    # White: Ra1, Ke1, Pe2; Black: Ke8, Ng8; Black to move, e3 en passant.
    FEN = "4k1n1/8/8/8/8/8/4P3/R3K3 b - e3 0 1"

    def test_record_bytes(self):
        rec = T.fen_record(self.FEN)
        occ, = struct.unpack_from("<Q", rec, 0)
        self.assertEqual(occ, (1 << 0) | (1 << 4) | (1 << 12) | (1 << 60) | (1 << 62))
        # Square order: R (3), K (5), P (0), k (11), n (7), low nibble first.
        self.assertEqual(rec[8:11], bytes([0x53, 0xB0, 0x07]))
        self.assertEqual(rec[11:24], bytes(13))
        self.assertEqual(rec[24], 0x80 | 20)

    def test_features_of_both_views(self):
        white_to_move = T.fen_record(self.FEN.replace(" b ", " w "))
        idx_stm, idx_other, offsets = T.feature_indices(records_array([white_to_move, T.fen_record(self.FEN)]))
        # White's view: own Ra1 3*64+0, Ke1 5*64+4, Pe2 12; theirs ke8 384+5*64+60, ng8 384+64+62.
        white_view = [12, 192, 324, 510, 764]
        # Black's view, ranks mirrored: own ke8 5*64+4, ng8 64+6; theirs Ra1 384+192+56,
        # Ke1 384+320+60, Pe2 384+52.
        black_view = [70, 324, 436, 632, 764]
        np.testing.assert_array_equal(offsets, [0, 5])
        self.assertEqual(sorted(idx_stm[:5]), white_view)
        self.assertEqual(sorted(idx_other[:5]), black_view)
        self.assertEqual(sorted(idx_stm[5:]), black_view)
        self.assertEqual(sorted(idx_other[5:]), white_view)

    def test_targets(self):
        rec = T.encode_record([(4, 0, 5), (60, 1, 5)], False, score=-1234, result=2)
        score, result = T.record_targets(records_array([rec]))
        self.assertEqual((int(score[0]), int(result[0])), (-1234, 2))

    def test_sparse_features_order_by_feature(self):
        recs = records_array(random_records(50, 6))
        idx, bag_offsets, by_feature, feature_offsets = T.sparse_features(recs)
        bags = np.repeat(np.arange(100), np.diff(np.append(bag_offsets, len(idx))))
        expected = [sorted(bags[idx == f]) for f in range(768)]
        ends = np.append(feature_offsets[1:], len(idx))
        got = [sorted(by_feature[feature_offsets[f]:ends[f]]) for f in range(768)]
        self.assertEqual(got, expected)

    def test_corrupt_records_are_refused(self):
        too_many = bytearray(32)
        too_many[0:8] = b"\xff" * 8
        bad_code = bytearray(T.encode_record([(4, 0, 5), (60, 1, 5)], False))
        bad_code[8] = 0xC5
        for name, rec in (("33 pieces", too_many), ("code 12", bad_code)):
            with self.subTest(name), self.assertRaises(T.DataError):
                T.feature_indices(records_array([bytes(rec)]))


class FenTest(unittest.TestCase):
    def test_bad_fens(self):
        for fen in ["", "8/8/8/8/8/8/8/8", "8/8/8/8/8/8/8 w", "9/8/8/8/8/8/8/8 w", "7/8/8/8/8/8/8/8 w",
                    "8/8/8/8/8/8/8/7x w", "8/8/8/8/8/8/8/8 x", "8/8/8/8/8/8/8/8 w - e4"]:
            with self.subTest(fen), self.assertRaises(ValueError):
                T.parse_fen(fen)

    def test_mirror(self):
        self.assertEqual(T.mirror_fen("r3k2r/8/8/8/4Pp2/8/8/R3K2R b Kq e3 0 1"),
                         "r3k2r/8/8/4pP2/8/8/8/R3K2R w Qk e6 0 1")
        for fen in T.CHECK_FENS:
            self.assertEqual(T.mirror_fen(T.mirror_fen(fen)), fen)

    def test_check_positions_are_full_and_distinct(self):
        self.assertGreaterEqual(len(T.CHECK_FENS), 24)
        self.assertEqual(len(set(T.CHECK_FENS)), len(T.CHECK_FENS))
        counts = [len(T.parse_fen(f)[0]) for f in T.CHECK_FENS]
        self.assertIn(32, counts)
        self.assertIn(2, counts)
        for fen in T.CHECK_FENS:
            self.assertEqual(len(fen.split()), 6, fen)


def reference_cp(model, fens):
    """The float network written out densely from its definition."""
    w, b, ow, ob = (t.detach().double().numpy() for t in model.effective_weights())
    h = model.hidden
    out = []
    for fen in fens:
        idx_stm, idx_other, _, bucket = T.bucketed_features(records_array([T.fen_record(fen)]), model.arch)
        k = int(bucket[0])
        screlu = [np.clip(b + w[i].sum(axis=0), 0, 1) ** 2 for i in (idx_stm, idx_other)]
        out.append((screlu[0] @ ow[k, :h] + screlu[1] @ ow[k, h:] + ob[k]) * T.SCALE)
    return np.array(out)


BUCKETED = T.make_arch(16, "4", 4)


class NetworkTest(unittest.TestCase):
    def check_records(self, fens):
        return records_array([T.fen_record(f) for f in fens])

    def test_forward_matches_the_definition(self):
        for quant_aware, arch in ((True, None), (False, None), (True, BUCKETED), (False, BUCKETED)):
            with self.subTest(quant_aware=quant_aware, arch=arch):
                m = small_network(arch=arch)
                m.quant_aware = quant_aware
                np.testing.assert_allclose(T.float_cp(m, self.check_records(T.CHECK_FENS)),
                                           reference_cp(m, T.CHECK_FENS), atol=1e-3)

    def test_gradients_match_plain_autograd(self):
        m = small_network()
        m.quant_aware = False
        batch = T.batch_tensors(records_array(random_records(64, 7)))
        T.loss_sum(m, batch, 0.3, 2.0).backward()
        fast = [p.grad.clone() for p in m.parameters()]
        names = [n for n, _ in m.named_parameters()]
        m.zero_grad()
        idx, offsets = batch[0][0], batch[0][1]
        acc = torch.nn.functional.embedding_bag(idx, m.ft.weight, offsets, mode="sum") + m.ft_bias
        act = torch.clamp(acc, 0, 1) ** 2
        y = m.out(torch.cat((act[:64], act[64:]), dim=1)).squeeze(1)
        p = torch.sigmoid(y)
        ((p - T.targets(batch[1], batch[2], 0.3)) ** 2).sum().backward()
        for name, a, p in zip(names, fast, m.parameters()):
            with self.subTest(name):
                self.assertGreater(float(p.grad.abs().max()), 0)
                torch.testing.assert_close(a, p.grad, rtol=1e-4, atol=1e-6)

    def test_colour_flip_gives_the_same_output(self):
        for arch in (None, BUCKETED):
            with self.subTest(arch=arch):
                self.colour_flip(small_network(arch=arch))

    def colour_flip(self, m):
        q = T.quantise(m)
        fens = T.CHECK_FENS
        mirrored = [T.mirror_fen(f) for f in fens]
        np.testing.assert_allclose(T.float_cp(m, self.check_records(fens)),
                                   T.float_cp(m, self.check_records(mirrored)), atol=1e-3)
        ints = [T.integer_cp(q, T.fen_record(f)) for f in fens]
        self.assertEqual(ints, [T.integer_cp(q, T.fen_record(f)) for f in mirrored])
        # Not symmetric by accident: swapping only the side to move changes the value.
        swapped = [f.replace(" w ", " x ").replace(" b ", " w ").replace(" x ", " b ") for f in fens]
        self.assertNotEqual(ints, [T.integer_cp(q, T.fen_record(f)) for f in swapped])

    def test_integer_output_within_a_cp_of_the_float_network(self):
        # Trained through the rounding, the float network differs from the
        # engine's only by its two truncating divisions, the factoriser folded in.
        for arch in (None, BUCKETED):
            with self.subTest(arch=arch):
                m = small_network(arch=arch)
                q = T.quantise(m)
                rows = T.compare_float_integer(m, q)
                diffs = [abs(fl - iq) for _, fl, iq in rows]
                self.assertLess(max(diffs), 1.1, rows)
                self.assertGreater(max(abs(fl) for _, fl, _ in rows), 100)  # a network that says something

    def test_a_mirrored_network_sees_a_mirrored_position_alike(self):
        def mirrored(fen):
            fields = fen.split()
            fields[0] = "/".join(rank[::-1] for rank in fields[0].split("/"))
            fields[2] = "-"
            fields[3] = "-" if fields[3] == "-" else "abcdefgh"[7 - "abcdefgh".index(fields[3][0])] + fields[3][1]
            return " ".join(fields)
        m = small_network(arch=BUCKETED)
        fens = T.CHECK_FENS
        np.testing.assert_allclose(T.float_cp(m, self.check_records(fens)),
                                   T.float_cp(m, self.check_records([mirrored(f) for f in fens])), atol=1e-3)

    def test_king_buckets_and_mirroring_by_hand(self):
        # Kings g1 (own bucket: rank 1, files a-b once mirrored) and b8; a knight on c3.
        arch = T.make_arch(8, "4", 1)
        rec = records_array([T.fen_record("1k6/8/8/8/8/2N5/8/6K1 w - - 0 1")])
        idx_stm, idx_other, _, _ = T.bucketed_features(rec, arch)
        # White's view: king g1 -> mirrored b1, bucket 0, flip 7: N c3 (18) -> f3 21, K g1 (6) -> 1, k b8 (57) -> 62.
        self.assertEqual(sorted(idx_stm), sorted([0 * 768 + 64 + 21, 320 + 1, 384 + 320 + 62]))
        # Black's view: own king b8 turned is b1 (1), files a-d: bucket 0, flip 56.
        self.assertEqual(sorted(idx_other), sorted([320 + 1, 384 + 64 + (18 ^ 56), 384 + 320 + (6 ^ 56)]))
        arch = T.make_arch(8, "none", 4)
        counts = [2, 3, 9, 32]
        self.assertEqual([arch.output_map[c] for c in counts], [0, 0, 0, 3])
        self.assertEqual(arch.output_map[32], 3)

    def test_architecture_words_are_checked(self):
        for words in ("5,6", "1," * 31 + "1", "banana", ",".join(["0", "2"] * 16)):
            with self.subTest(words), self.assertRaises(ValueError):
                T.make_arch(256, words)
        with self.assertRaises(ValueError):
            T.make_arch(256, "none", 17)

    def test_integer_evaluation_by_hand(self):
        # One neuron, all feature rows 0 but "own king on e1" (324). Kings e1
        # and d8: White's view holds 324, Black's view does not.
        fen_w, fen_b = "3k4/8/8/8/8/8/8/4K3 w - - 0 1", "3k4/8/8/8/8/8/8/4K3 b - - 0 1"
        cases = [
            # (ft_bias, row 324, out weights, out bias, fen, cp)
            (100, 50, [100, -100], 0, fen_w, 120),     # 150*100*150 - 100*100*100 = 1250000 -> 4901 -> 120.1
            (100, 50, [100, -100], 0, fen_b, -120),    # the views change places
            (100, 0, [-3, 1], 0, fen_w, -1),           # -20000: trunc -78 (floor -79), then -1.91 -> -1
            (300, 0, [2, 0], 1000, fen_w, 37),         # clamped to 255: 510 + 1000 -> 37.0
            (-50, 0, [2, 2], -40801, fen_w, -1000),    # clamped to 0: -1000.02 -> -1000
        ]
        for bias, row, out_w, out_b, fen, cp in cases:
            with self.subTest(bias=bias, out_w=out_w, fen=fen):
                ft = np.zeros((768, 1), np.int16)
                ft[324, 0] = row
                q = {"ft_weight": ft, "ft_bias": np.array([bias], np.int16),
                     "out_weight": np.array(out_w, np.int16), "out_bias": out_b}
                self.assertEqual(T.integer_cp(q, T.fen_record(fen)), cp)

    def test_trunc_div(self):
        for a, b, q in [(7, 2, 3), (-7, 2, -3), (7, -2, -3), (-7, -2, 3), (0, 5, 0), (-1, 255, 0)]:
            self.assertEqual(T.trunc_div(a, b), q, (a, b))

    def test_quantise_rounds_half_to_even_and_refuses_overflow(self):
        q = T.quantise_arrays(np.full((768, 2), 0.5), np.array([1.5, -0.5]),
                              np.array([1, 3, -1, -3]) / 128, 3 / 128)
        self.assertEqual(int(q["ft_weight"][0, 0]), 128)        # 127.5
        self.assertEqual(list(q["ft_bias"]), [382, -128])       # 382.5, -127.5
        self.assertEqual(list(q["out_weight"]), [0, 2, 0, -2])  # 0.5, 1.5, -0.5, -1.5
        self.assertEqual(q["out_bias"], 382)                    # 382.5
        with self.assertRaises(T.NetError):
            T.quantise_arrays(np.full((768, 2), 200.0), np.zeros(2), np.zeros(4), 0.0)

    def test_clamp_keeps_products_in_int16(self):
        m = small_network()
        with torch.no_grad():
            m.ft.weight.fill_(5.0)
            m.out.weight.fill_(-5.0)
            m.ft_bias.fill_(-5.0)
        m.clamp_()
        q = T.quantise(m)
        self.assertEqual(int(q["ft_weight"].max()), 505)
        self.assertEqual(int(q["out_weight"].min()), -127)
        self.assertEqual(int(q["ft_bias"].min()), -505)


class NetworkFileTest(TempDirTest):
    def test_fnv1a(self):
        self.assertEqual(T.fnv1a64(b""), 0xCBF29CE484222325)
        self.assertEqual(T.fnv1a64(b"a"), 0xAF63DC4C8601EC8C)
        self.assertEqual(T.fnv1a64(b"foobar"), 0x85944171F73967E8)

    def test_write_and_read_back(self):
        # The plain shape at 256 is version 1; buckets, or another size, version 2.
        cases = [("version 1", T.make_arch(256), 1),
                 ("buckets", T.make_arch(8, "4", 3), 2),
                 ("unmirrored", T.make_arch(8, ",".join(str(sq // 32) for sq in range(64)), 1), 2)]
        for name, arch, version in cases:
            with self.subTest(name):
                m = small_network(arch=arch)
                q = T.quantise(m)
                path = self.path("n.nnue")
                T.write_network(path, q)
                data = read(path)
                h, kb, ob = arch.hidden, arch.king_buckets, arch.output_buckets
                tables = 128 if version == 2 else 0
                self.assertEqual(len(data), 64 + tables + 2 * 768 * kb * h + 2 * h + 4 * h * ob + 4 * ob)
                self.assertEqual(data[:4], b"KNNU")
                self.assertEqual(struct.unpack_from("<9I", data, 4),
                                 (version, 768, h, ob, 1, 255, 64, 400, kb if version == 2 else 0))
                self.assertEqual(struct.unpack_from("<Q", data, 40)[0], T.fnv1a64(data[64:]))
                self.assertEqual(struct.unpack_from("<I", data, 48)[0], int(arch.mirrored))
                self.assertEqual(data[52:64], bytes(12))
                if version == 2:
                    self.assertEqual(tuple(data[64:128]), arch.king_map)
                    self.assertEqual(tuple(data[128:161]), arch.output_map)
                # Body layout: feature rows, biases, output weights, output biases.
                body = data[64 + tables:]
                np.testing.assert_array_equal(np.frombuffer(body, "<i2", 768 * kb * h).reshape(768 * kb, h),
                                              q["ft_weight"])
                np.testing.assert_array_equal(np.frombuffer(body, "<i2", h, 2 * 768 * kb * h), q["ft_bias"])
                np.testing.assert_array_equal(np.frombuffer(body, "<i2", 2 * h * ob, 2 * 768 * kb * h + 2 * h),
                                              q["out_weight"])
                np.testing.assert_array_equal(np.frombuffer(body, "<i4", ob, len(body) - 4 * ob), T.out_biases(q))
                back = T.read_network(path)
                for key in ("ft_weight", "ft_bias", "out_weight"):
                    np.testing.assert_array_equal(back[key], q[key])
                np.testing.assert_array_equal(T.out_biases(back), T.out_biases(q))
                self.assertEqual(back["arch"], arch)
                self.assertEqual(T.check_lines(back), T.check_lines(q))

    def test_damaged_files_are_refused(self):
        path = self.path("n.nnue")
        T.write_network(path, T.quantise(small_network(hidden=8)))
        good = read(path)
        flipped = bytearray(good)
        flipped[1000] ^= 1
        cases = [("hash", bytes(flipped), "hash"), ("short", good[:-2], "bytes"),
                 ("magic", b"XNNU" + good[4:], "not a Kerto network"),
                 ("scale", good[:32] + struct.pack("<I", 300) + good[36:], "scale 300")]
        for name, data, words in cases:
            with self.subTest(name):
                with open(path, "wb") as f:
                    f.write(data)
                with self.assertRaises(T.NetError) as e:
                    T.read_network(path)
                self.assertIn(words, str(e.exception))


class IndexStreamTest(unittest.TestCase):
    def test_split_and_passes(self):
        train, val = T.split_indices(100, 10, seed=4)
        self.assertEqual(len(val), 10)
        self.assertEqual(sorted(np.concatenate((train, val))), list(range(100)))
        np.testing.assert_array_equal(T.split_indices(100, 10, seed=4)[1], val)
        stream = T.IndexStream(train, seed=4)
        run = np.concatenate([stream.take(e * 30, 30) for e in range(9)])  # 3 passes of 90
        for p in range(3):
            self.assertEqual(sorted(run[p * 90:(p + 1) * 90]), sorted(train))
        self.assertFalse(np.array_equal(run[:90], run[90:180]))  # each pass shuffled anew
        # A fresh stream (a resumed run) takes the same positions from the same offset.
        np.testing.assert_array_equal(T.IndexStream(train, seed=4).take(150, 60), run[150:210])


class TrainingTest(TempDirTest):
    def setUp(self):
        super().setUp()
        self.data = self.path("d.bin")
        write_file(self.data, random_records(3000, 8))

    def args(self, *extra):
        return T.parse_args([self.data, "--hidden", "32", "--batch-size", "256", "--epoch-positions", "2048",
                             "--lr", "0.01", "--threads", "2", "--seed", "2", *extra])

    def quiet_train(self, *extra):
        with contextlib.redirect_stdout(io.StringIO()) as out:
            model, history = T.train(self.args(*extra))
        return model, history, out.getvalue()

    def test_training_lowers_the_loss_and_writes_the_network(self):
        net = self.path("n.nnue")
        _, history, out = self.quiet_train("--epochs", "4", "--out", net)
        self.assertLess(history[-1][2], 0.7 * history[0][2], out)
        self.assertLess(history[-1][1], history[0][1], out)
        q = T.read_network(net)
        self.assertEqual(q["ft_weight"].shape, (768, 32))
        lines = read(net + ".check", "r").splitlines()
        self.assertEqual(len(lines), len(T.CHECK_FENS))
        self.assertEqual(lines, T.check_lines(q))
        self.assertTrue(all(line.split(" ; ")[0] in T.CHECK_FENS for line in lines))
        self.assertIn("largest float - integer difference", out)
        with contextlib.redirect_stdout(io.StringIO()) as ev:
            self.assertEqual(T.main(["--eval", net, T.CHECK_FENS[0], T.CHECK_FENS[5]]), 0)
        self.assertEqual(ev.getvalue().splitlines(), [lines[0], lines[5]])

    def test_init_from_a_network_or_checkpoint_reproduces_it_before_any_step(self):
        for extra in ((), ("--king-buckets", "4", "--output-buckets", "2")):
            with self.subTest(extra=extra):
                net, ck = self.path("n.nnue"), self.path("ck.pt")
                self.quiet_train("--epochs", "1", "--out", net, "--checkpoint", ck, *extra)
                for source in (net, ck):
                    again = self.path("again.nnue")
                    _, _, out = self.quiet_train("--epochs", "0", "--init", source, "--out", again)
                    self.assertIn("starting from", out)
                    self.assertEqual(read(again), read(net), source)
                    self.assertEqual(read(again + ".check", "r"), read(net + ".check", "r"))
                # And it goes on learning from there.
                _, history, _ = self.quiet_train("--epochs", "1", "--init", net, "--lr", "0.001")
                self.assertEqual(len(history), 1)

    def test_validation_files_are_kept_apart(self):
        val = self.path("v.bin")
        write_file(val, random_records(500, 9))
        _, history, out = self.quiet_train("--epochs", "1", "--val-data", val)
        self.assertIn("3000 training, 500 validation", out)
        self.assertIsNotNone(history[0][2])

    def test_resume_continues_as_one_run(self):
        # A schedule that does not depend on the number of epochs, so that a run
        # stopped after one epoch is the start of the longer one.
        ck = self.path("ck.pt")
        schedule = ("--lr-schedule", "step", "--lr-step-epochs", "1", "--lr-gamma", "0.5")
        whole, history, _ = self.quiet_train("--epochs", "3", *schedule)
        self.quiet_train("--epochs", "1", "--checkpoint", ck, *schedule)
        resumed, rest, out = self.quiet_train("--epochs", "3", "--resume", ck, *schedule)
        self.assertIn("resumed", out)
        self.assertEqual([e for e, _, _ in rest], [1, 2])
        self.assertAlmostEqual(rest[-1][2], history[-1][2], places=5)
        for a, b in zip(whole.parameters(), resumed.parameters()):
            torch.testing.assert_close(a, b, rtol=1e-4, atol=1e-5)


if __name__ == "__main__":
    unittest.main()
