// The worker's side of the engine's host (src/entry/wasm_host.cpp), linked
// into the emscripten module with --js-library. The worker script
// (web/engine/kerto-worker.js) sets on the module object:
//   kertoOutput(text)   a piece of the engine's output (whole lines as a rule)
//   kertoQuit(status)   the engine was told to quit
//   kertoThreadPool     the workers made for the search (threaded build)
//   kertoInput          the lines waiting, oldest first (cooperative build)
//   kertoYield(resume)  calls resume once the worker has taken its messages
mergeInto(LibraryManager.library, {
  kerto_host_emit: function (text, length) {
    Module['kertoOutput'](UTF8ToString(text, length));
  },

  kerto_host_quit: function (status) {
    if (Module['kertoQuit']) Module['kertoQuit'](status);
  },

  kerto_host_thread_pool: function () {
    return Module['kertoThreadPool'] || 1;
  },

  // Unwinds the search (Asyncify), lets the worker's event loop run, and
  // rewinds it: at once when the worker has a way to yield without delay,
  // else after `ms` milliseconds.
  kerto_host_pause__deps: ['$Asyncify'],
  kerto_host_pause: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      if (ms === 0 && Module['kertoYield']) Module['kertoYield'](wakeUp);
      else setTimeout(wakeUp, ms);
    });
  },

  // The next waiting line, copied with its terminating zero (cut to the
  // buffer), and its length in bytes; 0 for a request that is no line
  // (a bench), -1 when nothing waits.
  kerto_host_peek: function (buffer, size) {
    var queue = Module['kertoInput'];
    if (!queue || queue.length === 0) return -1;
    var line = typeof queue[0] === 'string' ? queue[0] : '';
    stringToUTF8(line, buffer, size);
    return lengthBytesUTF8(line);
  },

  kerto_host_take: function () {
    Module['kertoInput'].shift();
  },
});
