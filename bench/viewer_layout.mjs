// Lays out a synthetic map of 2,000 elements in the web interface, in Debian's Chromium, and
// reports how long the layout worker took and how long the page's main thread was blocked
// meanwhile (the longest gap between two animation frames).
//
//   node bench/viewer_layout.mjs [elements]      (after the program has been built once)
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { DIST, findChromium, launch, serveDist } from '../viewer/e2e/browser.mjs';

const total = Number(process.argv[2] ?? 2000);
if (!existsSync(join(DIST, 'index.html'))) throw new Error('build the web interface first (scripts/build)');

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
const { server, url: base } = await serveDist((req, res, url) => {
  if (url.pathname !== '/bench.json') return false;
  res.writeHead(200, { 'Content-Type': 'application/json' });
  res.end(graph);
  return true;
});
const url = `${base}?graph=bench.json`;
const browser = await launch(findChromium());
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
