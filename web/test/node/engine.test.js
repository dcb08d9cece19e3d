// The engine worker under node, in both builds: the UCI interface the page
// uses, the bench count against the native build's, the network's check
// file, and the SIMD128 output layer against the scalar one.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const files = require('../../files');
const { EngineWorker } = require('../support/worker');

const ROOT = path.join(__dirname, '..', '..', '..');
const BUILD = files.engineBuild();
// The Classic style's bench signature at depth 5, which never changes
// (tests/search/bench_signature_test.cpp pins it natively).
const CLASSIC_SIGNATURE = 5892822;

function readmeBench() {
  const match = /^ *Bench: (\d+) *$/m.exec(fs.readFileSync(path.join(ROOT, 'README.md'), 'utf8'));
  assert.ok(match, 'the README quotes a Bench: N line');
  return Number(match[1]);
}

async function legalMoves(fen) {
  const { Chess } = await import('chess.js');
  return new Chess(fen).moves({ verbose: true }).map((m) => m.from + m.to + (m.promotion || ''));
}

test('the SIMD128 output layer gives the scalar sum', () => {
  const out = execFileSync(process.execPath, ['--no-experimental-fetch', path.join(BUILD, 'kerto-wasm-check.js')],
    { encoding: 'utf8' });
  assert.match(out, /^simd128: \d+ cases agree$/m);
});

for (const build of ['single', 'threads']) {
  test(`the ${build === 'single' ? 'one-thread' : 'threaded'} engine`, async (t) => {
    const engine = await new EngineWorker(build, 3).start();
    t.after(() => engine.close());

    await t.test('answers uci with its options and what it lacks here', async () => {
      await engine.line(/^info string no Syzygy endgame tables in the browser build$/);
      const ready = engine.events.find((e) => e.type === 'ready');
      assert.equal(ready.build, build);
      const text = engine.lines.join('\n');
      assert.match(text, /^id name Kerto /m);
      const max = Number(/^option name Threads type spin default 1 min 1 max (\d+)$/m.exec(text)[1]);
      assert.equal(max, build === 'single' ? 1 : 3);
      assert.equal(ready.threads, max);
      assert.doesNotMatch(text, /option name Syzygy/);
      if (build === 'single') assert.match(text, /^info string Kerto runs on one thread here/m);
      else assert.match(text, /^info string Kerto runs on up to 3 threads here/m);
    });

    await t.test('answers isready', async () => {
      await engine.ask('isready', /^readyok$/);
    });

    await t.test('searches a position to a depth and plays a legal move', async () => {
      const fen = 'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3';
      engine.send('setoption name OwnBook value false');
      engine.send(`position fen ${fen}`);
      const from = engine.lines.length;
      engine.send('go depth 8');
      const best = await engine.line(/^bestmove /, from);
      const depths = engine.lines.slice(from, best.index).filter((l) => / depth \d+ .* pv /.test(l));
      assert.match(depths[depths.length - 1], /^info depth 8 /);
      const move = best.text.split(' ')[1];
      assert.ok((await legalMoves(fen)).includes(move), `${move} is legal`);
    });

    await t.test('takes isready and stop while it searches without end', async () => {
      engine.send('position startpos moves e2e4 c7c5');
      const from = engine.lines.length;
      engine.send('go infinite');
      await engine.line(/^info depth 6 /, from);
      const ready = await engine.ask('isready', /^readyok$/);
      assert.ok(!engine.lines.slice(from, ready.index).some((l) => l.startsWith('bestmove')), 'still searching');
      const best = await engine.ask('stop', /^bestmove /);
      assert.ok((await legalMoves('rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2'))
        .includes(best.text.split(' ')[1]));
    });

    await t.test('answers a go sent during a search without stop as the native engine does', async () => {
      // The first go owes its bestmove when the next position comes.
      engine.send('position startpos moves d2d4');
      const from = engine.lines.length;
      engine.send('go infinite');
      await engine.line(/^info depth 4 /, from);
      engine.send('position startpos moves d2d4 d7d5');
      engine.send('go depth 6');
      const first = await engine.line(/^bestmove /, from);
      const second = await engine.line(/^bestmove /, first.index + 1);
      assert.ok((await legalMoves('rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1'))
        .includes(first.text.split(' ')[1]));
      assert.ok((await legalMoves('rnbqkbnr/ppp1pppp/8/3p4/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 2'))
        .includes(second.text.split(' ')[1]));
    });

    await t.test('turns a ponder search into its own at ponderhit', async () => {
      engine.send('position startpos moves e2e4 e7e5 g1f3');
      const from = engine.lines.length;
      engine.send('go ponder wtime 3000 btime 3000');
      await engine.line(/^info depth 5 /, from);
      assert.ok(!engine.lines.slice(from).some((l) => l.startsWith('bestmove')), 'a ponder search waits');
      engine.send('ponderhit');
      await engine.line(/^bestmove /, from);
    });

    await t.test('takes stop in the Classic search and in a level\'s wait', async () => {
      // Each unwinds the one-thread engine through other frames: Classic's
      // alpha-beta, and the level's sleep after its search.
      engine.send('setoption name Style value Classic');
      engine.send('position startpos moves g1f3 g8f6');
      let from = engine.lines.length;
      engine.send('go infinite');
      await engine.line(/^info depth 4 /, from);
      await engine.ask('stop', /^bestmove /);
      engine.send('setoption name Style value Modern');
      engine.send('setoption name UCI_LimitStrength value true');
      engine.send('setoption name UCI_Elo value 1350');
      from = engine.lines.length;
      // A level holds its move for a share of a planned minute.
      engine.send('go wtime 3600000 btime 3600000');
      await engine.line(/^info depth \d+ /, from);
      const ready = await engine.ask('isready', /^readyok$/);
      assert.ok(!engine.lines.slice(from, ready.index).some((l) => l.startsWith('bestmove')), 'the level waits');
      await engine.ask('stop', /^bestmove /);
      engine.send('setoption name UCI_LimitStrength value false');
    });

    await t.test('refuses a Hash beyond the memory a WebAssembly engine may have', async () => {
      const refused = await engine.ask('setoption name Hash value 4096', /^info string Hash /);
      assert.match(refused.text, /^info string Hash 4096 MB refused/);
      await engine.line(/^info string Hash \d+ MB in use/, refused.index);  // the tables kept
      const sized = await engine.ask('setoption name Hash value 16', /^info string Hash /);
      assert.match(sized.text, /^info string Hash 16 MB in use/);
    });

    await t.test('refuses an impossible FEN and goes on', async () => {
      await engine.ask('position fen 8/8/8/8/8/8/8/8 w - - 0 1', /^info string invalid FEN/);
      await engine.ask('isready', /^readyok$/);
    });

    await t.test('evaluates the check file\'s positions as the network file says', async () => {
      const cases = fs.readFileSync(path.join(ROOT, 'data', 'kerto.nnue.check'), 'utf8').trim().split('\n')
        .map((line) => line.split(' ; '));
      assert.ok(cases.length > 10);
      for (const [fen, expected] of cases) {
        engine.send(`position fen ${fen}`);
        const answer = await engine.ask('eval', /^info string eval /);
        assert.equal(answer.text, `info string eval ${expected} cp side to move (network)`, fen);
      }
    });

    await t.test('benches the same nodes as the native build, in both styles', async () => {
      for (const [style, depth, nodes] of [['modern', 14, readmeBench()], ['classic', 5, CLASSIC_SIGNATURE]]) {
        const from = engine.lines.length;
        engine.send({ type: 'bench', depth, style });
        const total = await engine.line(/^Nodes searched: /, from);
        assert.equal(total.text, `Nodes searched: ${nodes} nodes`, `${style} at depth ${depth}`);
      }
    });

    await t.test('quits on quit', async () => {
      engine.send('quit');
      const quit = await engine.event('quit');
      assert.equal(quit.status, 0);
    });
  });
}
