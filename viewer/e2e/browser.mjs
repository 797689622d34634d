// What the browser tests and the layout benchmark share: finding Chromium, starting it
// headless, and serving the built page with routes of one's own.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

/// The build of the web interface.
export const DIST = join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'dist');

/// The Chromium to drive: TIRAVELON_CHROMIUM, else the first browser of that family on PATH.
export function findChromium() {
  if (process.env.TIRAVELON_CHROMIUM) return process.env.TIRAVELON_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // try the next name
    }
  }
  return undefined;
}

/// Chromium, headless, without the background traffic that a closed network refuses.
export function launch(executablePath) {
  return chromium.launch({
    executablePath,
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8' };

/// A loopback server of the built page; `route(req, res, url)` answers first and returns true
/// when it did. Resolves to the server and its address.
export function serveDist(route) {
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    if (route(req, res, url)) return;
    const name = url.pathname === '/' ? 'index.html' : url.pathname.replace(/^\/+/, '');
    const file = join(DIST, name);
    if (!name.includes('..') && existsSync(file)) {
      res.writeHead(200, { 'Content-Type': TYPES[extname(name)] ?? 'application/octet-stream' });
      res.end(readFileSync(file));
      return;
    }
    res.writeHead(404, { 'Content-Type': 'text/plain' });
    res.end('introuvable');
  });
  return new Promise((res) => server.listen(0, '127.0.0.1', () => res({ server, url: `http://127.0.0.1:${server.address().port}/` })));
}
