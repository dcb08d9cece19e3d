// The page in Debian's chromium, headless: load, a move on the board, a
// whole game at a low level, analysis, take-back and a bad FEN, each step
// checked from the page's state; screenshots of the ends go to
// web/test-results/. Served cross-origin isolated (the threaded engine), and
// once without (the one-thread engine).
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const test = require('node:test');
const support = require('../support/page');

fs.mkdirSync(support.RESULTS, { recursive: true });

const ITALIAN = 'r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4';

test('the page, cross-origin isolated', async (t) => {
  const browser = await support.openPage();
  const { page } = browser;
  t.after(() => browser.close());

  await t.test('loads, and the threaded engine answers', async () => {
    const s = await support.ready(page);
    assert.equal(s.engine.status, 'ready', s.engine.message);
    assert.equal(s.engine.build, 'threads');
    assert.ok(s.engine.threads >= 1);
    assert.ok(s.readyMs > 0);
    assert.match(await page.textContent('#status-text'), /ready: up to \d+ threads/);
    assert.equal(s.game.result, null);
  });

  await t.test('a move on the board gets a legal reply', async () => {
    await support.clickMove(page, 'e2', 'e4');
    const s = await support.until(page, (x) => x.game.moves.length === 2, 'the reply');
    assert.equal(s.game.moves[0], 'e2e4');
    await support.replay(s.game.moves);
    assert.equal(s.illegalEngineMoves, 0);
    assert.ok(s.game.clocks.b < 300000, 'the engine\'s clock ran');
  });

  await t.test('a take-back restores the position before the user\'s move', async () => {
    const before = await support.state(page);
    const moves = await support.legalMoves(before.game.fen);
    await page.evaluate((uci) => window.kertoPage.play(uci), moves[0]);
    await support.until(page, (x) => x.game.moves.length === 4, 'the second reply');
    await page.click('#take-back');
    const after = await support.until(page, (x) => x.game.moves.length === 2, 'the take-back');
    assert.equal(after.game.fen, before.game.fen);
    assert.deepEqual(after.game.moves, before.game.moves);
    assert.equal(after.thinking, false);
    // The game goes on from there.
    await page.evaluate((uci) => window.kertoPage.play(uci), moves[1]);
    await support.until(page, (x) => x.game.moves.length === 4, 'a reply after the take-back');
  });

  await t.test('flips the board', async () => {
    await page.click('#flip');
    assert.equal((await support.state(page)).orientation, 'black');
    await page.click('#flip');
    assert.equal((await support.state(page)).orientation, 'white');
  });

  await t.test('a whole game at a low level ends with a result', async () => {
    await page.selectOption('#level', '1350');
    await page.selectOption('#clock-control', '60+0');
    await page.selectOption('#color', 'w');
    await page.click('#new-game');
    const fresh = await support.state(page);
    assert.equal(fresh.game.moves.length, 0);
    assert.equal(fresh.game.level, 1350);
    let seed = 47;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    const end = await support.playOut(page, random);
    assert.match(end.game.result, /^(1-0|0-1|1\/2-1\/2)$/);
    assert.doesNotMatch(end.game.reason, /illegal/);
    assert.equal(end.illegalEngineMoves, 0);
    if (/on time/.test(end.game.reason)) assert.match(end.game.reason, /^white/, 'the engine lost on time');
    const chess = await support.replay(end.game.moves);
    assert.equal(chess.fen(), end.game.fen);
    await page.click('#export-pgn');
    const pgn = await page.inputValue('#pgn-output');
    assert.match(pgn, new RegExp(`\\[Result "${end.game.result.replace('/', '\\/')}"\\]`));
    assert.match(pgn, /\[White "You"\]/);
    assert.match(pgn, /\[Black "Kerto \(level 1350\)"\]/);
    assert.match(pgn, /^1\. [a-hNBRQKO]/m);
    await support.screenshot(page, 'game-end.png');
  });

  await t.test('analysis shows lines and a WDL bar in a given position', async () => {
    await page.click('#tab-analyse');
    await page.selectOption('#multipv', '3');
    await page.fill('#position-input', ITALIAN);
    await page.click('#load-position');
    const s = await support.until(page, (x) => x.analysis.fen === ITALIAN && x.analysis.lines.length === 3 &&
      x.analysis.lines.every((l) => l.depth >= 10), 'three lines at depth 10');
    assert.equal(s.mode, 'analyse');
    assert.equal(s.message, '');
    assert.ok(s.analysis.running);
    assert.equal(s.analysis.wdl.reduce((a, b) => a + b, 0), 1000);
    const legal = await support.legalMoves(ITALIAN);
    for (const line of s.analysis.lines) assert.ok(legal.includes(line.pv[0]), `${line.pv[0]} is legal`);
    assert.equal(await page.locator('#lines li').count(), 3);
    const widths = await page.$$eval('#wdl span', (spans) => spans.map((e) => parseFloat(e.style.width)));
    assert.ok(Math.abs(widths.reduce((a, b) => a + b, 0) - 100) < 0.5, `bar widths ${widths}`);
    assert.match(await page.textContent('#depth'), /^depth \d+/);
    await support.screenshot(page, 'analysis.png');
    await page.click('#analyse-toggle');
    await support.until(page, (x) => !x.analysis.running && !x.thinking, 'the analysis to stop');
  });

  await t.test('a move in analysis goes on from the position analysed, and back', async () => {
    await support.clickMove(page, 'e1', 'g1');  // castling, from the pasted FEN
    const moved = await support.until(page, (x) => x.analysis.lines.length > 0 && x.analysis.fen !== ITALIAN,
      'analysis after O-O');
    assert.equal(moved.analysis.fen, 'r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4');
    await page.click('#take-back');
    const back = await support.until(page, (x) => x.analysis.fen === ITALIAN, 'the take-back in analysis');
    assert.equal(back.message, '');
  });

  await t.test('a promotion on the board asks for the piece', async () => {
    const fen = '8/1P4k1/8/8/8/8/6K1/8 w - - 0 1';
    await page.fill('#position-input', fen);
    await page.click('#load-position');
    await support.until(page, (x) => x.analysis.fen === fen, 'the position');
    await support.clickMove(page, 'b7', 'b8');
    await page.waitForSelector('#promotion', { state: 'visible' });
    await page.click('#promotion button[data-piece="n"]');
    const s = await support.until(page, (x) => x.analysis.fen.startsWith('1N6/'), 'the knight');
    assert.equal(s.analysis.fen, '1N6/6k1/8/8/8/8/6K1/8 b - - 0 1');
    assert.ok(!(await page.isVisible('#promotion')));
  });

  await t.test('a pasted bad FEN gets a message and the page keeps working', async () => {
    const cases = [
      ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0', /Not a valid FEN/],       // a field short
      ['rnbqkbnr/pppppppp/8/9/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', /Not a valid FEN/],     // nine files
      ['4k3/4R3/8/8/8/8/8/4K3 w - - 0 1', /refuses this position/],                          // Black in check, White to move
      ['1. e4 e5 2. Qh9', /Not a valid FEN or PGN/],
    ];
    for (const [text, message] of cases) {
      const before = await support.state(page);
      await page.fill('#position-input', text);
      await page.click('#load-position');
      const s = await support.until(page, (x) => x.message !== '', `a message for ${text}`);
      assert.match(s.message, message, text);
      assert.equal(s.analysis.fen, before.analysis.fen, 'the position stays');
      assert.ok(await page.isVisible('#message'));
    }
    await support.screenshot(page, 'bad-fen.png');
    await page.fill('#position-input', ITALIAN);
    await page.click('#load-position');
    const s = await support.until(page, (x) => x.analysis.lines.length > 0 && x.analysis.depth >= 8, 'analysis after the errors');
    assert.equal(s.message, '');
    assert.equal(s.analysis.fen, ITALIAN);
    await page.click('#tab-play');
    await support.until(page, (x) => x.mode === 'play' && !x.thinking, 'the game again');
  });

  await t.test('no script errors', () => {
    assert.deepEqual(browser.errors, []);
  });
});

test('the page without cross-origin isolation runs the one-thread engine', async (t) => {
  const browser = await support.openPage({ isolation: false });
  const { page } = browser;
  t.after(() => browser.close());

  const s = await support.ready(page);
  assert.equal(s.engine.status, 'ready', s.engine.message);
  assert.equal(s.engine.build, 'single');
  assert.equal(s.engine.threads, 1);
  assert.match(await page.textContent('#status-text'), /one thread/);
  await page.click('summary');
  await page.waitForFunction(() => document.getElementById('engine-log').textContent
    .includes('info string Kerto runs on one thread here'));

  await support.clickMove(page, 'd2', 'd4');
  const played = await support.until(page, (x) => x.game.moves.length === 2, 'the reply');
  await support.replay(played.game.moves);

  // An analysis without end, then stopped: the one thread must take the stop.
  await page.click('#tab-analyse');
  await support.until(page, (x) => x.analysis.depth >= 10, 'analysis to depth 10');
  await page.click('#analyse-toggle');
  const stopped = await support.until(page, (x) => !x.analysis.running && !x.thinking, 'the stop');
  assert.ok(stopped.analysis.lines.length > 0);
  await support.screenshot(page, 'one-thread.png');
  assert.deepEqual(browser.errors, []);
});

test('a browser without WebAssembly gets a clear message', async (t) => {
  const browser = await support.openPage({ before: () => { delete globalThis.WebAssembly; } });
  const { page } = browser;
  t.after(() => browser.close());
  const s = await support.ready(page);
  assert.equal(s.engine.status, 'error');
  assert.match(s.engine.message, /no WebAssembly/);
  assert.ok(await page.isVisible('#fatal'));
  assert.match(await page.textContent('#fatal'), /no WebAssembly/);
  assert.deepEqual(browser.errors, []);
});
