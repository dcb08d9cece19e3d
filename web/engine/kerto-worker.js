// Kerto's Web Worker: loads the WebAssembly engine and speaks UCI with the
// page, one line a message. It runs in a browser (new Worker(url)) and under
// node (new worker_threads.Worker(file, {workerData})), which the tests use.
//
// Which engine: the threaded build (kerto-threads.js, Threads up to the
// cores) where shared memory is allowed (a page served cross-origin
// isolated, or node), else the one-thread build (kerto.js). Options, from the
// script URL's query (kerto-worker.js?build=single) or node's workerData:
//   build    'auto' (default), 'threads' or 'single'
//   threads  the most search threads of the threaded build (default: cores)
//   engine   the folder of the engine files (default: this script's)
//
// Page to worker:
//   "uci", "position startpos moves e2e4", ...   UCI lines (several may be
//                                                 sent at once, one a line)
//   {type: 'bench', depth, style}                 the bench of "kerto bench"
//                                                 (style 'modern' or 'classic')
// Worker to page:
//   "id name Kerto ...", "bestmove e7e5", ...     the engine's output, a line each
//   {type: 'progress', loaded, total}             bytes of the engine fetched
//   {type: 'ready', build, threads}               started; lines may be sent
//   {type: 'error', message}                      the engine cannot run here
//   {type: 'bench', status}                       a bench ended (0: done)
//   {type: 'quit', status}                        after "quit"; the worker ends
'use strict';

(function () {
  const inNode = typeof process === 'object' && !!(process.versions && process.versions.node) &&
    typeof importScripts !== 'function';
  let post, options, close, cores;
  if (inNode) {
    const { parentPort, workerData } = require('worker_threads');
    post = (message) => parentPort.postMessage(message);
    parentPort.on('message', (message) => receive(message));
    options = Object.assign({ engine: __dirname }, workerData || {});
    close = () => parentPort.close();
    cores = require('os').cpus().length;
  } else {
    post = (message) => self.postMessage(message);
    self.onmessage = (event) => receive(event.data);
    const query = new URL(self.location.href).searchParams;
    options = {
      build: query.get('build') || 'auto',
      threads: query.get('threads'),
      engine: query.get('engine') || new URL('.', self.location.href).href,
    };
    close = () => self.close();
    cores = self.navigator.hardwareConcurrency || 1;
  }

  // A one-function module with a SIMD128 instruction: engines without
  // SIMD128 cannot load the build.
  const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
    10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);
  const MAX_POOL = 64;

  const waiting = [];  // lines and bench requests not yet handed over, oldest first
  let engine = null;
  let threaded = false;
  let pumping = false;
  let quitting = false;

  function receive(message) {
    if (quitting) return;
    if (typeof message === 'string') {
      for (const line of message.split('\n')) if (line.trim() !== '') waiting.push(line.replace(/\r$/, ''));
    } else if (message && message.type === 'bench') {
      waiting.push(message);
    }
    pump();
  }

  // Hands the waiting lines over one at a time. The one-thread engine's
  // kerto_line returns a promise while a search it started runs; meanwhile
  // the engine reads `waiting` itself at its yields (kerto_host_peek).
  async function pump() {
    if (pumping || !engine) return;
    pumping = true;
    try {
      while (waiting.length > 0 && !quitting) {
        const item = waiting.shift();
        if (typeof item === 'string') {
          await call('kerto_line', null, ['string'], [item]);
        } else {
          const depth = Number.isInteger(item.depth) ? item.depth : 14;
          const status = await call('kerto_bench', 'number', ['number', 'number'],
            [depth, item.style === 'classic' ? 1 : 0]);
          post({ type: 'bench', status });
        }
      }
    } catch (error) {
      post({ type: 'error', message: 'the engine stopped: ' + describe(error) });
      quitting = true;
    }
    pumping = false;
    if (quitting) close();
  }

  function call(name, returns, types, args) {
    return engine.ccall(name, returns, types, args, threaded ? undefined : { async: true });
  }

  function describe(error) {
    return error && error.message ? error.message : String(error);
  }

  // The engine's output comes in pieces: whole lines go to the page.
  let partial = '';
  function output(text) {
    partial += text;
    let end;
    while ((end = partial.indexOf('\n')) >= 0) {
      post(partial.slice(0, end));
      partial = partial.slice(end + 1);
    }
  }

  // A yield of the one-thread engine: resume once the messages that came in
  // meanwhile have been received. In a browser a message to oneself goes
  // behind them, without the delay that a timer of 0 ms gets after a few in
  // a row; node drains a port's messages, new ones included, before it
  // looks at another port, and setImmediate waits for the others instead.
  function yielder() {
    if (inNode) return (wakeUp) => setImmediate(wakeUp);
    const channel = new MessageChannel();
    let resume = null;
    channel.port1.onmessage = () => {
      const r = resume;
      resume = null;
      r();
    };
    return (wakeUp) => {
      resume = wakeUp;
      channel.port2.postMessage(0);
    };
  }

  function fileUrl(name) {
    if (inNode) return require('path').join(options.engine, name);
    return new URL(name, options.engine).href;
  }

  // The .wasm with its progress (the network and the book are inside it).
  async function fetchBinary(url) {
    if (inNode) return require('fs').readFileSync(url);
    const response = await fetch(url);
    if (!response.ok) throw new Error('cannot fetch ' + url + ': ' + response.status);
    const total = Number(response.headers.get('Content-Length')) || 0;
    if (!response.body || !response.body.getReader) return new Uint8Array(await response.arrayBuffer());
    const reader = response.body.getReader();
    const parts = [];
    let loaded = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      loaded += value.length;
      post({ type: 'progress', loaded, total });
    }
    const bytes = new Uint8Array(loaded);
    let at = 0;
    for (const part of parts) {
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  }

  function loadFactory(script, name) {
    if (inNode) return require(script);
    importScripts(script);
    return self[name];
  }

  async function start() {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      throw new Error('this browser has no WebAssembly');
    }
    if (!WebAssembly.validate(SIMD_PROBE)) {
      throw new Error('this browser\'s WebAssembly has no SIMD128 (Chrome 91, Firefox 89, Safari 16.4 and later have it)');
    }
    const shared = typeof SharedArrayBuffer === 'function' && (inNode || self.crossOriginIsolated === true);
    if (options.build === 'threads' && !shared) throw new Error('the threaded engine needs a cross-origin isolated page');
    threaded = options.build === 'threads' || (options.build !== 'single' && shared);
    const base = threaded ? 'kerto-threads' : 'kerto';
    const pool = Math.max(1, Math.min(MAX_POOL, Number(options.threads) || cores));
    const script = fileUrl(base + '.js');
    const wasmBinary = await fetchBinary(fileUrl(base + '.wasm'));
    const settings = {
      wasmBinary,
      locateFile: (name) => fileUrl(name),
      mainScriptUrlOrBlob: script,
      print: (text) => post('info string stdout: ' + text),
      printErr: (text) => post('info string stderr: ' + text),
      kertoOutput: output,
      kertoQuit: (status) => {
        quitting = true;
        post({ type: 'quit', status });
      },
      kertoThreadPool: threaded ? pool : 1,
      kertoInput: waiting,
      kertoYield: yielder(),
    };
    const factory = loadFactory(script, threaded ? 'KertoEngineThreads' : 'KertoEngine');
    let instance;
    try {
      instance = await factory(settings);
    } catch (error) {
      if (error instanceof RangeError) {
        throw new Error('the browser could not give the engine its memory (' + describe(error) + ')');
      }
      throw error;
    }
    instance.ccall('kerto_start', null, [], []);
    engine = instance;
    const threads = instance.ccall('kerto_thread_limit', 'number', [], []);
    post({ type: 'ready', build: threaded ? 'threads' : 'single', threads });
    pump();
  }

  start().catch((error) => {
    quitting = true;
    post({ type: 'error', message: describe(error) });
  });
})();
