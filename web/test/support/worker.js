// The engine worker under node (worker_threads), as the page starts it in a
// browser: lines in, lines out, and waits with a guard against a hang.
'use strict';

const path = require('path');
const { Worker } = require('worker_threads');
const files = require('../../files');

const WORKER = path.join(__dirname, '..', '..', 'engine', 'kerto-worker.js');
const HANG_MS = 120000;  // a guard against a hang, not a measure of speed

class EngineWorker {
  // build: 'single' or 'threads'; threads: the pool of the threaded build.
  constructor(build, threads = 2) {
    this.lines = [];
    this.events = [];
    this.waiters = [];
    this.worker = new Worker(WORKER, { workerData: { build, threads, engine: files.engineBuild() } });
    this.worker.on('message', (message) => {
      if (typeof message === 'string') this.lines.push(message);
      else this.events.push(message);
      this.check();
    });
    this.worker.on('error', (error) => {
      this.events.push({ type: 'error', message: String(error) });
      this.check();
    });
  }

  check() {
    for (const waiter of [...this.waiters]) {
      const found = waiter.test();
      if (found === undefined) continue;
      this.waiters.splice(this.waiters.indexOf(waiter), 1);
      clearTimeout(waiter.timer);
      waiter.resolve(found);
    }
  }

  // Resolves with test()'s first value other than undefined.
  until(test, what) {
    return new Promise((resolve, reject) => {
      const waiter = { test, resolve };
      waiter.timer = setTimeout(() => {
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        reject(new Error(`no ${what} within ${HANG_MS / 1000} s; last lines:\n${this.lines.slice(-15).join('\n')}`));
      }, HANG_MS);
      this.waiters.push(waiter);
      this.check();
    });
  }

  // The first line from `from` on that matches; its index and text.
  line(pattern, from = 0) {
    return this.until(() => {
      for (let i = from; i < this.lines.length; i++) if (pattern.test(this.lines[i])) return { index: i, text: this.lines[i] };
      return undefined;
    }, `line ${pattern}`);
  }

  event(type) {
    return this.until(() => this.events.find((e) => e.type === type || e.type === 'error'), `${type} message`)
      .then((e) => {
        if (e.type === 'error' && type !== 'error') throw new Error(`worker error: ${e.message}`);
        return e;
      });
  }

  send(message) {
    this.worker.postMessage(message);
  }

  // Sends `text` and waits for the first line after it that matches.
  async ask(text, pattern) {
    const from = this.lines.length;
    this.send(text);
    return this.line(pattern, from);
  }

  async start() {
    await this.event('ready');
    await this.ask('uci', /^uciok$/);
    return this;
  }

  close() {
    return this.worker.terminate();
  }
}

module.exports = { EngineWorker };
