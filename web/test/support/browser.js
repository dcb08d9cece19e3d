// Debian's chromium, headless, for the page tests and the measurements in
// tools/wasm. The machine has no network: chromium's own traffic is off.
'use strict';

const { chromium } = require('playwright-core');

const CHROMIUM = process.env.KERTO_CHROMIUM || '/usr/bin/chromium';

function launch() {
  const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--disable-quic'];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args });
}

module.exports = { launch, CHROMIUM };
