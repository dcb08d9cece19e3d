// Where each path of the page comes from: the page's own files, the npm
// packages it uses, and the engine built by emcmake (build-wasm/ at the top
// of the repository, or KERTO_WASM_BUILD). server.js serves these and
// dist.js copies them into one static folder.
'use strict';

const path = require('path');

const here = __dirname;
const packages = path.join(here, 'node_modules');

function engineBuild() {
  return path.resolve(process.env.KERTO_WASM_BUILD || path.join(here, '..', 'build-wasm'));
}

// [URL path, file], or [URL prefix ending in '/', folder].
function routes() {
  const build = engineBuild();
  return [
    ['/', path.join(here, 'index.html')],
    ['/index.html', path.join(here, 'index.html')],
    ['/style.css', path.join(here, 'style.css')],
    ['/src/', path.join(here, 'src')],
    ['/vendor/chessground.js', path.join(packages, '@lichess-org/chessground/dist/chessground.min.js')],
    ['/vendor/chessground.base.css', path.join(packages, '@lichess-org/chessground/assets/chessground.base.css')],
    ['/vendor/chessground.brown.css', path.join(packages, '@lichess-org/chessground/assets/chessground.brown.css')],
    ['/vendor/chessground.cburnett.css', path.join(packages, '@lichess-org/chessground/assets/chessground.cburnett.css')],
    ['/vendor/chess.js', path.join(packages, 'chess.js/dist/esm/chess.js')],
    ['/engine/kerto-worker.js', path.join(here, 'engine/kerto-worker.js')],
    ['/engine/kerto.js', path.join(build, 'kerto.js')],
    ['/engine/kerto.wasm', path.join(build, 'kerto.wasm')],
    ['/engine/kerto-threads.js', path.join(build, 'kerto-threads.js')],
    ['/engine/kerto-threads.wasm', path.join(build, 'kerto-threads.wasm')],
    ['/engine/kerto-threads.worker.js', path.join(build, 'kerto-threads.worker.js')],
  ];
}

// The file for a URL path, or null. Paths under a folder route may not
// leave that folder.
function resolve(urlPath) {
  for (const [route, target] of routes()) {
    if (route === urlPath) return target;
    if (route.endsWith('/') && route !== '/' && urlPath.startsWith(route)) {
      const file = path.resolve(target, '.' + path.sep + urlPath.slice(route.length));
      if (file.startsWith(target + path.sep)) return file;
      return null;
    }
  }
  return null;
}

module.exports = { routes, resolve, engineBuild };
