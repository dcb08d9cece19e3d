// Driving the page in chromium: serving it, waiting on its state
// (window.kertoPage.state()), clicking squares of the board, and playing
// random legal moves for the user.
'use strict';

const path = require('path');
const { launch } = require('./browser');
const { listen } = require('../../server');

const RESULTS = path.join(__dirname, '..', '..', 'test-results');
const HANG_MS = 120000;  // a guard against a stall, not a measure of speed

// A browser with the page served (cross-origin isolated unless told);
// `before` runs in the page before its scripts.
async function openPage({ isolation = true, query = '', before = null } = {}) {
  const { server, url } = await listen({ isolation });
  const browser = await launch();
  const context = await browser.newContext({ viewport: { width: 1200, height: 860 } });
  const page = await context.newPage();
  if (before) await page.addInitScript(before);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url + query);
  const close = async () => {
    await browser.close();
    server.close();
  };
  return { page, browser, server, url, errors, close };
}

function state(page) {
  return page.evaluate(() => window.kertoPage.state());
}

// Waits until test(state) holds (the test runs in node on each state).
async function until(page, test, what, timeout = HANG_MS) {
  const start = Date.now();
  let last;
  for (;;) {
    last = await state(page);
    if (test(last)) return last;
    if (Date.now() - start > timeout) {
      throw new Error(`no ${what} within ${timeout / 1000} s; the page: ${JSON.stringify({ ...last, game: last.game && { ...last.game, pgn: undefined } })}`);
    }
    await page.waitForTimeout(50);
  }
}

function ready(page) {
  return until(page, (s) => s.engine.status !== 'loading', 'engine start');
}

// The centre of a square of the board as the user sees it.
async function squarePoint(page, square) {
  const box = await page.locator('#board').boundingBox();
  const { orientation } = await state(page);
  let file = square.charCodeAt(0) - 97;
  let rank = Number(square[1]) - 1;
  if (orientation === 'black') {
    file = 7 - file;
    rank = 7 - rank;
  }
  return { x: box.x + (file + 0.5) * box.width / 8, y: box.y + (7 - rank + 0.5) * box.height / 8 };
}

// A move made with two clicks, as a user does.
async function clickMove(page, from, to) {
  for (const square of [from, to]) {
    const point = await squarePoint(page, square);
    await page.mouse.click(point.x, point.y);
  }
}

async function screenshot(page, name) {
  await page.waitForTimeout(300);  // the board's animations end
  const file = path.join(RESULTS, name);
  await page.screenshot({ path: file });
  return file;
}

// The legal moves of a FEN (chess.js, the page's rules).
async function legalMoves(fen) {
  const { Chess } = await import('chess.js');
  return new Chess(fen).moves({ verbose: true }).map((m) => m.from + m.to + (m.promotion || ''));
}

// Replays a game's moves with chess.js from the start position; throws on
// an illegal one.
async function replay(moves) {
  const { Chess } = await import('chess.js');
  const chess = new Chess();
  for (const uci of moves) {
    const made = chess.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
    if (!made) throw new Error(`illegal move ${uci}`);
  }
  return chess;
}

// Plays the user's side with random legal moves until the game ends.
// Returns the final state; fails on a stall (no change for HANG_MS).
async function playOut(page, random = Math.random) {
  let lastChange = Date.now();
  let lastLength = -1;
  for (;;) {
    const s = await state(page);
    if (s.game.result) return s;
    const game = s.game;
    if (game.moves.length !== lastLength) {
      lastLength = game.moves.length;
      lastChange = Date.now();
    } else if (Date.now() - lastChange > HANG_MS) {
      throw new Error(`the game stalled after ${game.moves.length} plies: ${game.fen}`);
    }
    const toMove = game.fen.split(' ')[1];
    if (toMove === game.human && !s.thinking) {
      const moves = await legalMoves(game.fen);
      const move = moves[Math.floor(random() * moves.length)];
      await page.evaluate((uci) => window.kertoPage.play(uci), move);
    }
    await page.waitForTimeout(20);
  }
}

module.exports = { openPage, state, until, ready, clickMove, screenshot, legalMoves, replay, playOut, RESULTS };
