#!/usr/bin/env node
// Plays whole games in the page in headless chromium: the user's side makes
// random legal moves, Kerto plays at a level on a clock. Fails on an illegal
// engine move, a stall, a time loss of the engine or a game without a result.
//
//   node tools/wasm/page_games.js [--games 20] [--level 1350] [--clock 60+0]
//                                 [--parallel 2] [--seed 1] [--no-isolation]
//
// Needs the browser build (build-wasm/, or KERTO_WASM_BUILD) and web/'s npm
// packages (npm install in web/).
'use strict';

const path = require('path');
const web = path.join(__dirname, '..', '..', 'web');
const { launch } = require(path.join(web, 'test/support/browser'));
const { listen } = require(path.join(web, 'server'));
const support = require(path.join(web, 'test/support/page'));

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at >= 0 ? process.argv[at + 1] : fallback;
}

const GAMES = Number(option('games', 20));
const LEVEL = option('level', '1350');
const CLOCK = option('clock', '60+0');
const PARALLEL = Number(option('parallel', 2));
const SEED = Number(option('seed', 1));
const ISOLATION = !process.argv.includes('--no-isolation');

// A small seeded generator, so that a run can be repeated.
function generator(seed) {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13; s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5; s >>>= 0;
    return s / 4294967296;
  };
}

async function playGame(context, url, number) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  const started = await support.ready(page);
  if (started.engine.status !== 'ready') throw new Error(`game ${number}: ${started.engine.message}`);
  await page.selectOption('#level', LEVEL);
  await page.selectOption('#clock-control', CLOCK);
  await page.selectOption('#color', number % 2 === 0 ? 'w' : 'b');
  await page.click('#new-game');
  const t0 = Date.now();
  const end = await support.playOut(page, generator(SEED * 1000 + number));
  const seconds = (Date.now() - t0) / 1000;
  await support.replay(end.game.moves);
  const faults = [];
  if (!/^(1-0|0-1|1\/2-1\/2)$/.test(end.game.result)) faults.push(`result ${end.game.result}`);
  if (end.illegalEngineMoves > 0) faults.push('an illegal engine move');
  const engineColour = end.game.human === 'w' ? 'black' : 'white';
  if (end.game.reason === `${engineColour} lost on time`) faults.push('the engine lost on time');
  if (errors.length) faults.push(`script errors: ${errors.join('; ')}`);
  await page.close();
  return { number, end, seconds, faults, engineColour };
}

async function main() {
  const { server, url } = await listen({ isolation: ISOLATION });
  const browser = await launch();
  const context = await browser.newContext({ viewport: { width: 1200, height: 860 } });
  const results = [];
  let next = 0;
  async function lane() {
    while (next < GAMES) {
      const number = next++;
      const r = await playGame(context, url, number);
      results.push(r);
      const g = r.end.game;
      console.log(`game ${String(number + 1).padStart(2)}: Kerto ${r.engineColour}, ${g.result} (${g.reason}), ` +
        `${g.moves.length} plies, ${r.seconds.toFixed(1)} s${r.faults.length ? ' FAULT: ' + r.faults.join(', ') : ''}`);
    }
  }
  try {
    await Promise.all(Array.from({ length: Math.min(PARALLEL, GAMES) }, lane));
  } finally {
    await browser.close();
    server.close();
  }
  const faulty = results.filter((r) => r.faults.length > 0);
  const kertoPoints = results.reduce((sum, r) => {
    const g = r.end.game;
    if (g.result === '1/2-1/2') return sum + 0.5;
    return sum + ((g.result === '1-0') === (r.engineColour === 'white') ? 1 : 0);
  }, 0);
  console.log(`${results.length} games at level ${LEVEL}, clock ${CLOCK}, ${ISOLATION ? 'threaded' : 'one-thread'} engine: ` +
    `Kerto ${kertoPoints} points, ${faulty.length} with a fault`);
  if (faulty.length > 0 || results.length !== GAMES) process.exit(1);
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
