// Serves the page on this machine: node server.js [--port N] [--no-isolation]
// (npm start). With the headers that make the page cross-origin isolated
// (COOP/COEP), the browser allows shared memory and the page runs the
// threaded engine; --no-isolation leaves them out, and the page runs the
// one-thread engine as on a plain static host.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const files = require('./files');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};

function createServer({ isolation = true } = {}) {
  return http.createServer((request, response) => {
    const headers = { 'Cache-Control': 'no-cache' };
    if (isolation) {
      headers['Cross-Origin-Opener-Policy'] = 'same-origin';
      headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
      headers['Cross-Origin-Resource-Policy'] = 'same-origin';
    }
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, headers);
      response.end();
      return;
    }
    let urlPath;
    try {
      urlPath = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      response.writeHead(400, headers);
      response.end();
      return;
    }
    const file = files.resolve(urlPath);
    fs.stat(file || '', (error, info) => {
      if (!file || error || !info.isFile()) {
        response.writeHead(404, { ...headers, 'Content-Type': 'text/plain; charset=utf-8' });
        response.end(file && urlPath.startsWith('/engine/')
          ? 'not built: run emcmake cmake --preset wasm && cmake --build --preset wasm\n' : 'not found\n');
        return;
      }
      headers['Content-Type'] = TYPES[path.extname(file)] || 'application/octet-stream';
      headers['Content-Length'] = info.size;
      response.writeHead(200, headers);
      if (request.method === 'HEAD') response.end();
      else fs.createReadStream(file).pipe(response);
    });
  });
}

// Listens on 127.0.0.1 (port 0: any free port); resolves to the server and its URL.
function listen(options = {}) {
  const server = createServer(options);
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port ?? 0, '127.0.0.1', () => {
      resolve({ server, url: `http://127.0.0.1:${server.address().port}/` });
    });
  });
}

module.exports = { createServer, listen };

if (require.main === module) {
  const args = process.argv.slice(2);
  const portAt = args.indexOf('--port');
  const port = portAt >= 0 ? Number(args[portAt + 1]) : Number(process.env.PORT || 8047);
  const isolation = !args.includes('--no-isolation');
  listen({ port, isolation }).then(({ url }) => {
    console.log(`Kerto: ${url} (${isolation ? 'cross-origin isolated: the threaded engine' : 'not isolated: the one-thread engine'})`);
    console.log(`engine files from ${files.engineBuild()}`);
  }, (error) => {
    console.error(`cannot listen on port ${port}: ${error.message}`);
    process.exit(1);
  });
}
