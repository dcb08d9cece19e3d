// Copies the page with its packages and the built engine into one folder
// for a static host: node dist.js [FOLDER] (npm run dist; default dist/).
// A host that sends the COOP/COEP headers (see server.js) gets the
// threaded engine; any other, the one-thread engine.
'use strict';

const fs = require('fs');
const path = require('path');
const files = require('./files');

const out = path.resolve(process.argv[2] || path.join(__dirname, 'dist'));
let copied = 0;
for (const [route, source] of files.routes()) {
  if (route === '/') continue;
  const target = path.join(out, route);
  if (!fs.existsSync(source)) {
    console.error(`missing ${source}${route.startsWith('/engine/') ? ' (build the engine first: emcmake cmake --preset wasm && cmake --build --preset wasm)' : ' (npm install)'}`);
    process.exit(1);
  }
  fs.mkdirSync(path.dirname(target), { recursive: true });
  if (route.endsWith('/')) fs.cpSync(source, target, { recursive: true });
  else fs.copyFileSync(source, target);
  copied++;
}
console.log(`${copied} files and folders in ${out}`);
