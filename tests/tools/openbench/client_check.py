"""OpenBench's client code against Kerto: run by client_test.sh in a folder
holding Engines/BINARY, as a client's working folder holds its engines.

    python3 client_check.py CLIENT_DIR Engines/BINARY EXPECTED_BENCH KERTO_DATAGEN GAMES.pgn KERTO_JSON

The client's modules are imported from CLIENT_DIR, unchanged; only its way
of ending engines on a timeout (every process of that name on the machine)
is replaced by one that ends this check's own processes.
"""
import io
import json
import multiprocessing
import os
import queue
import re
import subprocess
import sys
import types

client, binary, expected, datagen, games, engine_file = sys.argv[1:7]
expected = int(expected)
sys.path.insert(0, client)
import bench  # noqa: E402
import genfens  # noqa: E402
import pgn_util  # noqa: E402
import utils  # noqa: E402

utils.kill_process_by_name = lambda name: [p.kill() for p in multiprocessing.active_children()]

EPD = re.compile(r'^[1-8pnbrqkPNBRQK/]+ [wb] (-|[KQkqA-Ha-h]+) (-|[a-h][36]) hmvc \d+; fmvn \d+;$')
failures = []


def check(condition, what):
    print(('ok: ' if condition else 'FAIL: ') + what)
    if not condition:
        failures.append(what)


def openings(n, threads, seeds, book='None', extra=''):
    out = io.StringIO()
    genfens.create_genfens_opening_book({'N': n, 'threads': threads, 'output': out, 'engine': binary,
                                         'seeds': seeds, 'book': book, 'extra': extra})
    print()
    return out.getvalue().splitlines()


# 1. The bench as a client runs it before every workload: two processes at
# once, twice, all the same count, the count the README quotes.
speed, nodes = bench.run_benchmark(binary, 2, 2, expected)
print('bench read by the client: %d nodes, %d nps' % (nodes, speed))
check(nodes == expected, 'the client reads the bench count %d, the README quotes %d' % (nodes, expected))
check(speed > 0, 'the client reads a speed')
try:
    bench.run_benchmark(binary, 1, 1, expected + 1)
    check(False, 'the client refuses a bench that differs from the expected count')
except utils.OpenBenchBadBenchException as error:
    check('Wrong Bench' in error.message, 'the client refuses a bench that differs from the expected count')

# 2. genfens as a DATAGEN workload makes its book: three processes of 100
# openings each, seeds of their own, the lines converted to EPD.
lines = openings(100, 3, [101, 202, 303])
check(len(lines) == 300, '300 openings collected, %d' % len(lines))
check(all(EPD.match(line) for line in lines), 'every line in the EPD form the client writes')
check(len(set(' '.join(line.split()[:4]) for line in lines)) == 300, 'all 300 distinct')
again = openings(100, 3, [101, 202, 303])
check(sorted(again) == sorted(lines), 'the same seeds give the same openings')

# The command the client builds, an empty extra argument leaving a blank
# at the end of it, and the client's collector on one process.
command = genfens.genfens_command_builder({'engine': binary, 'N': 7, 'seeds': [5], 'book': 'None', 'extra': ''}, 0)
check(command == ['./' + binary, 'genfens 7 seed 5 book None ', 'quit'], 'the command line: %s' % command)
collected = multiprocessing.Queue()
genfens.genfens_single_threaded(command, collected)
fens = []
while True:
    try:
        fens.append(collected.get(timeout=1))
    except queue.Empty:
        break
check(len(fens) == 7 and all(len(f.split()) == 6 for f in fens), 'one process: 7 FENs of six fields')

# 3. A book, in the client's Books folder, continued by the plies of the extra argument.
os.makedirs('Books', exist_ok=True)
with open('Books/kerto-test.epd', 'w') as f:
    f.write('rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - hmvc 0; fmvn 2;\n'
            'rnbqkb1r/pppppppp/5n2/8/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - hmvc 1; fmvn 2;\n')
config = types.SimpleNamespace(workload={'test': {'book': {'name': 'kerto-test.epd'}}})
book_lines = openings(30, 2, [9, 10], genfens.genfens_book_input_name(config), '4')
check(len(book_lines) == 60 and all(EPD.match(line) for line in book_lines), '60 openings from the book')
check(all(line.endswith('fmvn 4;') for line in book_lines), 'each a book line and 4 plies')

# 4. A refused command gives the collector no FEN.
collected = multiprocessing.Queue()
genfens.genfens_single_threaded(['./' + binary, 'genfens x seed 1 book None', 'quit'], collected)
try:
    got = collected.get(timeout=1)
except queue.Empty:
    got = None
check(got is None, 'a wrong argument gives no opening')

# 5. The PGNs as the client uploads them (pgn_util, compact and verbose)
# give the records the games as played give: the fixture's complete games.
with open(games) as f:
    complete = [g.strip() for g in re.split(r'\n(?=\[Event )', f.read()) if re.search(r'\[Round "[125]"\]', g)]
with open('played.pgn', 'w') as f:
    f.write('\n\n'.join(complete) + '\n')
records = {}
for name, compact in (('played', None), ('compact', True), ('verbose', False)):
    if compact is not None:
        with open(name + '.pgn', 'w') as f:
            f.write(pgn_util.process_pgn_file('played.pgn', 1.0, compact))
    if os.path.exists(name + '.bin'):
        os.remove(name + '.bin')
    subprocess.run([datagen, '--from-pgn', name + '.pgn', '-o', name + '.bin'], check=True, capture_output=True)
    with open(name + '.bin', 'rb') as f:
        records[name] = f.read()
check(len(records['played']) == 32 + 12 * 32, 'the fixture\'s three complete games give 12 records')
check(records['compact'] == records['played'], 'the compact upload gives the same records')
check(records['verbose'] == records['played'], 'the verbose upload gives the same records')

# 6. Every option the presets of the engine file set is one the engine has.
with open(engine_file) as f:
    presets = json.load(f)
settings = [value for group in ('test_presets', 'tune_presets', 'datagen_presets')
            for preset in presets[group].values() for key, value in preset.items() if key.endswith('_options')]
names = set(re.findall(r'^option name (.+?) type ', subprocess.run(
    ['./' + binary], input='uci\nquit\n', capture_output=True, text=True).stdout, re.M))
for pair in sorted(set(pair for setting in settings for pair in setting.split())):
    check(pair.split('=')[0] in names, 'the engine has the option of %s' % pair)

print('client check: %d failures' % len(failures))
sys.exit(1 if failures else 0)
