#!/usr/bin/env node
// The browser build's speed against the native engine's, side by side on
// this machine so that both see the same load:
// - the bench (depth 14, Modern) in headless chromium, one thread (the
//   one-thread build, page not isolated) or the threaded build at Threads 1,
//   alternated with the native `kerto bench` on one core, N rounds;
// - how long the page takes until it is ready to move (engine and network
//   loaded, UCI answered), in both builds.
//
//   node tools/wasm/speed.js [--native build/kerto] [--rounds 3] [--loads 5]
//
// Prints each run and the ratios of the node rates; measures, never fails on
// a rate.
'use strict';

const path = require('path');
const { execFileSync } = require('child_process');
const web = path.join(__dirname, '..', '..', 'web');
const { launch } = require(path.join(web, 'test/support/browser'));
const { listen } = require(path.join(web, 'server'));
const support = require(path.join(web, 'test/support/page'));

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at >= 0 ? process.argv[at + 1] : fallback;
}

const NATIVE = path.resolve(option('native', path.join(__dirname, '..', '..', 'build', 'kerto')));
const ROUNDS = Number(option('rounds', 3));
const LOADS = Number(option('loads', 5));
const DEPTH = 14;

function nativeBench() {
  const out = execFileSync(NATIVE, ['bench', String(DEPTH)], { encoding: 'utf8', cwd: '/tmp' });
  return {
    nodes: Number(/Nodes searched: (\d+)/.exec(out)[1]),
    nps: Number(/Nodes\/second: (\d+)/.exec(out)[1]),
  };
}

// The bench in a worker of the page's origin, which the page would start.
async function browserBench(page, build) {
  const out = await page.evaluate(({ build, depth }) => new Promise((resolve, reject) => {
    const worker = new Worker(`engine/kerto-worker.js?build=${build}`);
    const lines = [];
    worker.onmessage = (event) => {
      const m = event.data;
      if (typeof m === 'string') lines.push(m);
      else if (m.type === 'ready') worker.postMessage({ type: 'bench', depth, style: 'modern' });
      else if (m.type === 'error') reject(new Error(m.message));
      else if (m.type === 'bench') {
        worker.terminate();
        resolve(lines.join('\n'));
      }
    };
  }), { build, depth: DEPTH });
  return {
    nodes: Number(/Nodes searched: (\d+)/.exec(out)[1]),
    nps: Number(/Nodes\/second: (\d+)/.exec(out)[1]),
  };
}

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
}

async function main() {
  const isolated = await listen({ isolation: true });
  const plain = await listen({ isolation: false });
  const browser = await launch();
  const runs = { native: [], single: [], threads: [] };
  try {
    const context = await browser.newContext();
    const pages = {
      single: await context.newPage(),
      threads: await context.newPage(),
    };
    await pages.single.goto(plain.url);
    await pages.threads.goto(isolated.url);
    for (let round = 1; round <= ROUNDS; round++) {
      for (const kind of ['native', 'single', 'threads']) {
        const r = kind === 'native' ? nativeBench() : await browserBench(pages[kind], kind);
        runs[kind].push(r);
        console.log(`round ${round} ${kind.padEnd(7)} ${r.nodes} nodes ${r.nps} nps`);
      }
    }
    await context.close();

    // Page loads: a fresh context each time, so nothing is cached.
    const ready = { single: [], threads: [] };
    for (let i = 0; i < LOADS; i++) {
      for (const [kind, server] of [['single', plain], ['threads', isolated]]) {
        const fresh = await browser.newContext();
        const page = await fresh.newPage();
        await page.goto(server.url);
        const s = await support.until(page, (x) => x.engine.status !== 'loading' && x.readyMs !== null, 'ready');
        ready[kind].push(s.readyMs);
        await fresh.close();
      }
    }
    const rate = (kind) => median(runs[kind].map((r) => r.nps));
    console.log(`bench nodes: native ${runs.native[0].nodes}, one-thread ${runs.single[0].nodes}, threaded ${runs.threads[0].nodes}`);
    console.log(`median nps: native ${rate('native')}, one-thread ${rate('single')} (${(rate('single') / rate('native')).toFixed(2)} of native), ` +
      `threaded at 1 thread ${rate('threads')} (${(rate('threads') / rate('native')).toFixed(2)} of native)`);
    for (const kind of ['single', 'threads']) {
      console.log(`ready to move (${kind}): ${ready[kind].map((ms) => Math.round(ms)).join(', ')} ms; median ${Math.round(median(ready[kind]))} ms`);
    }
  } finally {
    await browser.close();
    isolated.server.close();
    plain.server.close();
  }
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
