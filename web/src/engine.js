// The page's side of the engine worker (engine/kerto-worker.js): starts it,
// sends UCI lines, and hands the answers to whoever waits for them. Every
// "go" gets exactly one "bestmove", in order; a search the page no longer
// wants is stopped and its answer dropped.
import { parseBestmove, parseInfo } from './uci.js';

export class Engine {
  constructor(workerUrl) {
    this.workerUrl = workerUrl;
    this.listeners = new Set();   // (line) => void, every output line
    this.searches = [];           // the searches sent and not yet answered, oldest first
    this.status = 'loading';      // loading, ready, error
    this.build = null;            // 'threads' or 'single'
    this.threadLimit = 1;
    this.message = '';
    this.log = [];                // the last lines, for the page's engine log
    this.onProgress = () => {};
    this.onStatus = () => {};
  }

  // Starts the worker and the UCI session; resolves once the engine has
  // answered "isready".
  start() {
    return new Promise((resolve, reject) => {
      const fail = (message) => {
        this.status = 'error';
        this.message = message;
        this.onStatus();
        reject(new Error(message));
      };
      if (typeof WebAssembly !== 'object') {
        fail('This browser has no WebAssembly: the engine cannot run here.');
        return;
      }
      try {
        this.worker = new Worker(this.workerUrl);
      } catch (error) {
        fail('The engine could not start: ' + error.message);
        return;
      }
      this.worker.onerror = (event) => fail('The engine could not start: ' + (event.message || 'worker error'));
      this.worker.onmessage = async (event) => {
        const data = event.data;
        if (typeof data === 'string') {
          this.receive(data);
          return;
        }
        if (data.type === 'progress') this.onProgress(data.loaded, data.total);
        else if (data.type === 'error') fail(data.message);
        else if (data.type === 'ready') {
          this.build = data.build;
          try {
            await this.handshake();
            this.status = 'ready';
            this.onStatus();
            resolve();
          } catch (error) {
            fail(error.message);
          }
        }
      };
    });
  }

  async handshake() {
    this.send('uci');
    await this.waitFor((line) => line === 'uciok');
    const threads = this.log.map((l) => /^option name Threads type spin .* max (\d+)/.exec(l)).find(Boolean);
    this.threadLimit = threads ? Number(threads[1]) : 1;
    this.send('setoption name UCI_ShowWDL value true');
    this.send('setoption name Hash value 64');
    await this.ready();
  }

  send(text) {
    this.worker.postMessage(text);
  }

  // Resolves with the first line that passes the test.
  waitFor(test) {
    return new Promise((resolve) => {
      const listener = (line) => {
        if (!test(line)) return;
        this.listeners.delete(listener);
        resolve(line);
      };
      this.listeners.add(listener);
    });
  }

  ready() {
    this.send('isready');
    return this.waitFor((line) => line === 'readyok');
  }

  // Sends a search: `position` is the line before "go", `go` the rest of the
  // go line. Returns the search, whose onInfo gets its scored info lines
  // and whose promise resolves with its bestmove (or null when cancelled).
  search(position, go, onInfo = () => {}) {
    const search = { onInfo, cancelled: false };
    search.done = new Promise((resolve) => { search.resolve = resolve; });
    this.searches.push(search);
    this.send(position);
    this.send('go ' + go);
    return search;
  }

  // Stops every search sent: their bestmoves are dropped.
  cancelSearches() {
    const running = this.searches.filter((s) => !s.cancelled);
    if (running.length === 0) return;
    for (const s of running) {
      s.cancelled = true;
      s.resolve(null);
    }
    this.send('stop');
  }

  // Stops the running search but keeps its answer.
  stop() {
    if (this.searches.some((s) => !s.cancelled)) this.send('stop');
  }

  get searching() {
    return this.searches.some((s) => !s.cancelled);
  }

  receive(line) {
    this.log.push(line);
    if (this.log.length > 400) this.log.splice(0, 100);
    const head = this.searches[0];
    if (head) {
      const best = parseBestmove(line);
      if (best) {
        this.searches.shift();
        if (!head.cancelled) head.resolve(best);
      } else if (!head.cancelled) {
        const info = parseInfo(line);
        if (info) head.onInfo(info);
      }
    }
    for (const listener of [...this.listeners]) listener(line);
  }
}
