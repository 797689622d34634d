// Lays out a synthetic map of 2,000 elements in the web interface, in Debian's Chromium, and
// reports how long the layout worker took and how long the page's main thread was blocked
// meanwhile (the longest gap between two animation frames).
//
//   node bench/viewer_layout.mjs [elements]      (after the program has been built once)
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const dist = join(root, 'viewer', 'dist');
const { chromium } = await import(join(root, 'viewer', 'node_modules', 'playwright-core', 'index.mjs'));
const total = Number(process.argv[2] ?? 2000);
if (!existsSync(join(dist, 'index.html'))) throw new Error('build the web interface first (scripts/build)');

// 40 repositories; in each, units calling their neighbours, a few using a shared database.
function synthetic(n) {
  const nodes = [];
  const edges = [];
  const repos = 40;
  const perRepo = Math.floor((n - repos - 20) / repos);
  for (let d = 0; d < 20; d++) nodes.push({ id: `resource:*:db${d}`, type: 'resource', name: `db${d}`, attrs: { kind: 'database' } });
  let e = 0;
  for (let r = 0; r < repos; r++) {
    const repo = `repo:r${r}`;
    nodes.push({ id: repo, type: 'repo', name: `r${r}`, attrs: { path: `r${r}` } });
    for (let u = 0; u < perRepo; u++) {
      const id = `unit:r${r}:svc-${u}`;
      nodes.push({ id, type: 'unit', name: `svc-${u}`, parent: repo, attrs: { path: `svc-${u}` } });
      const ev = [{ repo, path: 'compose.yml', line: u + 1, column: 1, hash: '' }];
      if (u > 0 && u % 3 !== 0) edges.push({ id: `e${e++}`, type: 'calls', source: id, target: `unit:r${r}:svc-${u - 1}`, provenance: 'resolu', evidence: ev });
      if (u % 5 === 0) edges.push({ id: `e${e++}`, type: 'uses', source: id, target: `resource:*:db${(r + u) % 20}`, provenance: 'resolu', evidence: ev });
      if (u % 17 === 0 && r > 0) edges.push({ id: `e${e++}`, type: 'calls', source: id, target: `unit:r${r - 1}:svc-${u}`, provenance: 'resolu', evidence: ev });
    }
  }
  return { schema: 'tiravelon/graph@1', generator: 'bench', target: 'bench', nodes, edges, unresolved: [] };
}

const graph = JSON.stringify(synthetic(total));
const server = createServer((req, res) => {
  const p = new URL(req.url, 'http://x').pathname;
  if (p === '/bench.json') {
    res.writeHead(200, { 'Content-Type': 'application/json' });
    return res.end(graph);
  }
  const name = p === '/' ? 'index.html' : p.slice(1);
  const file = join(dist, name);
  if (name.includes('..') || !existsSync(file)) {
    res.writeHead(404);
    return res.end();
  }
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  res.writeHead(200, { 'Content-Type': types[extname(name)] ?? 'application/octet-stream' });
  return res.end(readFileSync(file));
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${server.address().port}/?graph=bench.json`;

const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const browser = await chromium.launch({ executablePath, headless: true, args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'] });
const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
page.on('pageerror', (e) => console.error('page error:', e.message));
// The longest time between two animation frames, from the page's start.
await page.addInitScript(() => {
  window.__frames = [];
  const tick = (now) => {
    window.__frames.push(now);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
});
const started = Date.now();
await page.goto(url);
await page.waitForSelector('.box', { timeout: 300000 });
const wall = Date.now() - started;
await page.waitForTimeout(500);
const r = await page.evaluate(() => {
  const m = performance.getEntriesByName('tiravelon-layout')[0];
  const f = window.__frames;
  let during = 0;
  let overall = 0;
  for (let i = 1; i < f.length; i++) {
    const gap = f[i] - f[i - 1];
    overall = Math.max(overall, gap);
    if (m && f[i - 1] >= m.startTime && f[i] <= m.startTime + m.duration) during = Math.max(during, gap);
  }
  return { layout: m?.duration ?? NaN, during, overall,
  boxes: document.querySelectorAll('.box').length,
  strokes: document.querySelectorAll('.stroke').length };
});
console.log(`elements: ${JSON.parse(graph).nodes.length} nodes, ${JSON.parse(graph).edges.length} links; drawn: ${r.boxes} boxes, ${r.strokes} strokes`);
console.log(`layout in the worker: ${Math.round(r.layout)} ms; page load to drawn map: ${wall} ms`);
console.log(`longest gap between two frames of the page while the worker lays out: ${Math.round(r.during)} ms`);
console.log(`longest gap from load to drawn map (reading the map, building the model, drawing): ${Math.round(r.overall)} ms`);
await browser.close();
server.close();
