// Browser tests of the web interface in Debian's Chromium, driven by playwright-core.
//
//   node e2e/run.mjs --tiravelon <program> [--artifacts <folder>]
//
// The map, the side panel, navigation, hostile names and the language switch run against the
// real `tiravelon serve` on a copy of the sample, and the titles of boxes with look-alike names
// on a copy of tests/fixtures/lookalike; the welcome screen, the opening of a folder and
// the scan's progress run against a small stand-in server that speaks the same routes, for the
// routes the real server does not answer yet. Prints one line per check and closes with
// "N passed, N failed". Exits 77 (skipped) only when no Chromium is installed.
import { spawn } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { DIST, findChromium, launch, serveDist } from './browser.mjs';
import { assertDistinct, boxReadings, lookalikeChecks } from './names.mjs';
import { changesChecks, pageChecks, twoCommitRepo } from './pages.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const viewer = resolve(here, '..');
const root = resolve(viewer, '..');
const args = process.argv.slice(2);
const arg = (name) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
};
const program = arg('--tiravelon');
const artifacts = resolve(arg('--artifacts') ?? join(viewer, 'e2e-artifacts'));
const dist = DIST;

const browserPath = findChromium();
if (!browserPath) {
  console.log('viewer browser tests skipped: no chromium on PATH (scripts/setup installs it)');
  process.exit(77);
}
if (!program || !existsSync(program)) {
  console.error('usage: run.mjs --tiravelon <program>');
  process.exit(2);
}
if (!existsSync(join(dist, 'index.html'))) {
  console.error(`no build of the web interface in ${dist}`);
  process.exit(2);
}
mkdirSync(artifacts, { recursive: true });

// ---- a tiny runner ----

let passed = 0;
let failed = 0;
async function check(name, fn) {
  try {
    await fn();
    passed += 1;
    console.log(`ok - ${name}`);
  } catch (err) {
    failed += 1;
    console.log(`not ok - ${name}\n  ${String(err?.stack ?? err).split('\n').slice(0, 6).join('\n  ')}`);
  }
}
function assert(cond, message) {
  if (!cond) throw new Error(message);
}
async function until(fn, message, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out: ${message}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// ---- the fixture: the sample, plus a unit whose name is markup ----

const work = mkdtempSync(join(tmpdir(), 'tiravelon-viewer-'));
const target = join(work, 'shop');
cpSync(join(root, 'examples', 'shop'), target, { recursive: true, filter: (p) => !p.includes('.tiravelon') });
mkdirSync(join(target, 'widgets'));
const HOSTILE = '<img src=x onerror="window.__xss=1">';
writeFileSync(join(target, 'widgets', 'package.json'), JSON.stringify({ name: HOSTILE, version: '1.0.0', main: 'index.js' }));
writeFileSync(join(target, 'widgets', 'index.js'), 'module.exports = 1;\n');

// ---- the real server ----

function startServe(folder = target) {
  return new Promise((res, rej) => {
    const child = spawn(program, ['serve', '--port', '0', '--no-open', folder], {
      stdio: ['ignore', 'ignore', 'pipe'],
      env: { ...process.env, TIRAVELON_LANG: 'fr' },
    });
    let err = '';
    const timer = setTimeout(() => rej(new Error(`tiravelon serve did not start:\n${err}`)), 60000);
    child.stderr.on('data', (d) => {
      err += d;
      const m = /(http:\/\/127\.0\.0\.1:\d+\/)/.exec(err);
      if (m) {
        clearTimeout(timer);
        res({ child, url: m[1] });
      }
    });
    child.on('exit', (code) => rej(new Error(`tiravelon serve ended (${code}):\n${err}`)));
  });
}

// ---- the stand-in server for the folder-opening routes ----

function standIn(graphText) {
  const steps = ['Repérage des repos', 'Lecture des fichiers', 'Manifestes et unités', "Liens d'exécution", 'Imports', 'Code mort', 'Paquets', 'Interfaces exposées', 'Appels entre services', 'Anti-patterns'];
  const session = {
    app: true, error: null, generation: 0, name: null, previews: [1, 0], progress: null, ready: false,
    recents: [{ at: Date.now() - 3 * 3600_000, files: 85, name: 'shop', path: '/srv/shop', repos: 1 }],
    revision: 'abcdef0', root: null, scanning: null, steps, version: '0.1.0-beta.1',
  };
  const streams = new Set();
  const requests = [];
  const graph = JSON.parse(graphText);
  const frame = JSON.stringify({ ...graph, nodes: graph.nodes.filter((n) => n.type === 'repo' || n.type === 'unit'), edges: [] });
  const send = (event, data) => {
    for (const s of streams) s.write(`event: ${event}\ndata: ${data}\n\n`);
  };
  const route = (req, res, url) => {
    requests.push(`${req.method} ${url.pathname}${url.search}`);
    const json = (body, status = 200, headers = {}) => {
      res.writeHead(status, { 'Content-Type': 'application/json', ...headers });
      res.end(typeof body === 'string' ? body : JSON.stringify(body));
      return true;
    };
    const p = url.pathname;
    if (p === '/api/lang') return json({ lang: 'fr' });
    if (p === '/api/session') return json(session);
    if (p === '/api/log') return json([]);
    if (p === '/api/insights') return json({});
    if (p === '/api/graph') return json(graphText);
    if (p === '/api/survey') return json({ areas: [{ rel: '', repo: true, repos: 1 }], exclude: [], git: true, name: 'shop', path: url.searchParams.get('path') });
    if (p === '/api/preview') return url.searchParams.get('seq') === '1' ? json(frame, 200, { 'X-Tiravelon-Step': '2' }) : json('{}', 404);
    if (p === '/api/open-folder' && req.method === 'POST') {
      Object.assign(session, { scanning: { expected_files: null, name: 'shop', path: url.searchParams.get('path') }, progress: null });
      return json(session);
    }
    if (p === '/api/events') {
      res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-store' });
      res.write(': tiravelon\n\n');
      streams.add(res);
      req.on('close', () => streams.delete(res));
      return true;
    }
    return false;
  };
  return serveDist(route).then(({ server, url }) => ({ server, session, requests, send, url }));
}

// ---- the checks ----

const browser = await launch(browserPath);
let serve;
try {
  serve = await startServe();
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${serve.url}#/`);

  await check('the map is drawn with the sample\'s units inside their repository frame', async () => {
    await page.waitForSelector('.box[data-id="unit:shop:api"]', { timeout: 30000 });
    const inFrame = await page.evaluate(() => {
      const frame = document.querySelector('.frame[data-id="repo:shop"] rect').getBoundingClientRect();
      return ['unit:shop:api', 'unit:shop:web', 'unit:shop:billing'].every((id) => {
        const r = document.querySelector(`.box[data-id="${id}"]`).getBoundingClientRect();
        return r.left >= frame.left - 1 && r.right <= frame.right + 1 && r.top >= frame.top - 1 && r.bottom <= frame.bottom + 1;
      });
    });
    assert(inFrame, 'units outside their frame');
    assert(await page.locator('.box[data-id="resource:shop:postgres"]').count() === 1, 'no postgres box');
    assert(await page.locator('.stroke.k-calls').count() > 0, 'no call drawn');
    assert((await page.locator('.summary').textContent()).includes('unités'), 'no summary line');
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(artifacts, 'map.png') });
  });

  await check('no two boxes of the sample read the same', async () => {
    assertDistinct(assert, await boxReadings(page));
  });

  await check('the status chip shows its whole message, on hover and in its panel, when it is cut', async () => {
    await page.setViewportSize({ width: 760, height: 900 });
    const chip = await page.locator('.activity-button').evaluate((b) => {
      const text = b.querySelector('.activity-text');
      return {
        title: b.title, text: text.textContent, cut: text.scrollWidth > text.clientWidth, overflow: getComputedStyle(text).textOverflow,
        inside: text.getBoundingClientRect().right <= b.getBoundingClientRect().right + 1,
      };
    });
    const last = await page.evaluate(async () => (await (await fetch('api/log')).json()).at(-1).message);
    assert(chip.title === last && chip.text === last, `chip ${JSON.stringify(chip)}, last message ${last}`);
    assert(chip.cut && chip.overflow === 'ellipsis' && chip.inside, `the message is cut without an ellipsis: ${JSON.stringify(chip)}`);
    await page.click('.activity-button');
    assert((await page.locator('.activity-list li').first().textContent()).includes(chip.text), 'the panel lacks the message');
    await page.click('.activity-button');
    await page.setViewportSize({ width: 1440, height: 900 });
  });

  await check('a click on a unit opens the side panel with its links and evidence', async () => {
    await page.click('.box[data-id="unit:shop:api"]');
    const panel = page.locator('.panel');
    await panel.waitFor({ state: 'visible' });
    assert((await panel.locator('.kind').first().textContent()) === 'Unité', 'kind label');
    assert((await panel.locator('h2').first().textContent()) === 'api', 'label');
    const text = await panel.textContent();
    for (const s of ['Interfaces exposées', 'Appelée par', 'Utilise']) assert(text.includes(s), `missing section ${s}`);
    const row = panel.locator('details.link-row').filter({ has: page.locator(':scope > summary', { hasText: 'shop-web' }) }).first();
    await row.locator(':scope > summary').click();
    const proof = await row.textContent();
    assert(proof.includes('docker-compose.yml:'), 'no evidence line');
    assert(proof.includes("variable d'environnement docker-compose vers un service · confiance haute"), 'no rule line');
    await page.screenshot({ path: join(artifacts, 'panel.png') });
  });

  await check('the unit panel gives one row per target and label, with the evidence of every rule under it', async () => {
    const rows = await page.locator('.panel .panel-section').evaluateAll((sections) => sections.map((s) =>
      [...s.querySelectorAll(':scope > details.link-row > summary')].map((x) => x.textContent)));
    for (const list of rows) assert(new Set(list).size === list.length, `repeated rows ${list}`);
    const row = page.locator('.panel details.link-row').filter({ has: page.locator(':scope > summary', { hasText: 'postgres · DATABASE_URL' }) });
    assert(await row.count() === 1, `${await row.count()} rows postgres · DATABASE_URL`);
    assert((await row.locator(':scope > summary .count').textContent()) === '2', 'evidence count');
    await row.locator(':scope > summary').click();
    const text = await row.textContent();
    for (const s of ['docker-compose.yml:7', 'deploy/k8s/api.yaml:22', 'docker-compose vers un service', 'Kubernetes vers un Service']) {
      assert(text.includes(s), `the row lacks ${s}`);
    }
  });

  await check('a drawn link shows the map links it stands for', async () => {
    // A point of the drawn line, in page coordinates, that no other line crosses: the middle when
    // it is free, else the nearest free point along the line.
    const pt = await page.evaluate(() => {
      const stroke = document.querySelector('.stroke.k-calls[data-source="unit:shop:web"][data-target="unit:shop:api"]');
      const path = stroke.querySelector('.stroke-line');
      const m = path.getScreenCTM();
      const at = (f) => {
        const p = path.getPointAtLength(path.getTotalLength() * f);
        return { x: p.x * m.a + p.y * m.c + m.e, y: p.x * m.b + p.y * m.d + m.f };
      };
      for (const f of [0.5, 0.45, 0.55, 0.4, 0.6, 0.35, 0.65, 0.3, 0.7, 0.25, 0.75]) {
        const p = at(f);
        if (document.elementFromPoint(p.x, p.y)?.closest('.stroke') === stroke) return p;
      }
      return at(0.5);
    });
    await page.mouse.click(pt.x, pt.y);
    const head = await page.locator('.panel .kind').first().textContent();
    assert(head === 'Lien', `panel head ${head}`);
    const text = await page.locator('.panel').textContent();
    assert(text.includes('appelle') && text.includes('endroit'), `no map link section: ${text}`);
  });

  await check('the panel explains the rule of every link and names kinds in words', async () => {
    await page.keyboard.press('Control+k');
    await page.fill('.palette-input', 'shop-web');
    await page.keyboard.press('Enter');
    await until(async () => (await page.locator('.panel h2').first().textContent()) === 'shop-web', 'web panel');
    const calls = page.locator('.panel .panel-section').filter({ has: page.locator(':scope > h3', { hasText: /^Appelle$/ }) });
    const row = calls.locator('details.link-row').filter({ has: page.locator(':scope > summary', { hasText: 'shop-gateway' }) }).first();
    await row.locator(':scope > summary').click();
    const proof = await row.textContent();
    assert(proof.includes('proxy du serveur de développement') && proof.includes('· confiance moyenne'), `no rule for the proxy: ${proof}`);
    await page.keyboard.press('Control+k');
    await page.fill('.palette-input', 'api.stripe.com');
    assert((await page.locator('.palette-list li').first().textContent()).includes('API externe'), 'the palette hint is not in words');
    await page.keyboard.press('Enter');
    await until(async () => (await page.locator('.panel h2').first().textContent()) === 'api.stripe.com', 'resource panel');
    const where = await page.locator('.panel .panel-head .where').first().textContent();
    assert(where === 'API externe', `resource kind ${where}`);
  });

  await check('a name made of markup shows as text and runs nothing', async () => {
    await page.keyboard.press('Control+k');
    await page.fill('.palette-input', 'img src');
    const hit = page.locator('.palette-list li').first();
    assert((await hit.textContent()).includes(HOSTILE), 'palette does not show the name as text');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.panel h2');
    assert((await page.locator('.panel h2').first().textContent()) === HOSTILE, 'panel title differs');
    assert((await page.locator('.box[data-id="unit:shop:widgets"] title').textContent()) === HOSTILE, 'box title differs');
    const ran = await page.evaluate(() => window.__xss === 1 || document.querySelectorAll('img').length > 0);
    assert(!ran, 'the markup was run');
  });

  await check('a file chosen in the palette opens its unit\'s page with the file marked; back returns to the map', async () => {
    await page.keyboard.press('Escape');
    await page.keyboard.press('Control+k');
    await page.fill('.palette-input', 'api/main.go');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.unit-page li.file.marked');
    assert((await page.locator('.unit-page li.file.marked').textContent()) === 'main.go', 'marked file');
    assert(page.url().includes('#/unit/unit%3Ashop%3Aapi'), `address ${page.url()}`);
    await page.goBack();
    await page.waitForSelector('.map-screen:not([hidden]) .box');
  });

  await check('the language switch reloads the page in English', async () => {
    await page.click('.lang-switch');
    await page.waitForFunction(() => document.documentElement.lang === 'en', null, { timeout: 15000 });
    await page.waitForSelector('.box');
    assert((await page.locator('.rail-item', { hasText: 'Map' }).count()) === 1, 'rail not in English');
    await until(async () => (await page.locator('.summary').textContent()).includes('units'), 'summary in English');
    const lang = await page.evaluate(async () => (await (await fetch('api/lang')).json()).lang);
    assert(lang === 'en', 'server still in French');
    await page.screenshot({ path: join(artifacts, 'map-en.png') });
    await page.click('.lang-switch');
    await page.waitForFunction(() => document.documentElement.lang === 'fr', null, { timeout: 15000 });
  });

  await pageChecks({ page, context, check, assert, until, url: serve.url, target, artifacts });

  const lookalike = join(work, 'lookalike');
  cpSync(join(root, 'tests', 'fixtures', 'lookalike'), lookalike, { recursive: true, filter: (p) => !p.includes('.tiravelon') });
  const names = await startServe(lookalike);
  try {
    await lookalikeChecks({ page, check, assert, url: names.url, artifacts });
  } finally {
    names.child.kill('SIGTERM');
  }

  const history = await startServe(twoCommitRepo(work, join(root, 'examples', 'shop')));
  try {
    await changesChecks({ page, check, assert, url: history.url, artifacts });
  } finally {
    history.child.kill('SIGTERM');
  }

  await check('the page ran without a script error', async () => {
    assert(errors.length === 0, errors.join('\n'));
  });

  // The folder-opening routes, on the stand-in server.
  const graphText = await (await fetch(`${serve.url}api/graph`)).text();
  const mock = await standIn(graphText);
  const page2 = await context.newPage();
  page2.on('pageerror', (e) => errors.push(e.message));
  await page2.goto(mock.url);

  await check('the welcome screen offers the picker, a path field and the recent folders', async () => {
    await page2.waitForSelector('.welcome');
    const text = await page2.locator('.loading-card').textContent();
    for (const s of ['Ouvrir un dossier', 'Choisir un dossier…', 'Dossiers récents', '/srv/shop', 'il y a 3 h']) assert(text.includes(s), `missing ${s}`);
    assert((await page2.locator('.brand').textContent()) === 'Tiravelon', 'brand');
  });

  await check('a pasted path opens the folder and the scan\'s progress follows the events', async () => {
    await page2.fill('.path-input', '"/srv/shop"');
    await page2.keyboard.press('Enter');
    await until(() => mock.requests.some((r) => r.startsWith('POST /api/open-folder?path=%2Fsrv%2Fshop')), 'open-folder request');
    await page2.waitForSelector('.steps');
    mock.send('scan', JSON.stringify({ step: 1, files: 10, bytes: 2048, repos: 1, units: 0, links: 0, done: 0, total: 0 }));
    await page2.waitForSelector('.bar.indeterminate');
    mock.send('scan', JSON.stringify({ step: 4, files: 85, bytes: 90000, repos: 1, units: 14, links: 30, done: 3, total: 12 }));
    await until(async () => (await page2.locator('.bar-label').textContent()) === 'Imports : 3 / 12 fichiers de code analysés…', 'progress label');
    assert(await page2.locator('.bar.indeterminate').count() === 0, 'bar still indeterminate');
    const width = await page2.locator('.bar-fill').evaluate((el) => el.style.width);
    assert(width === '28.5%', `bar width ${width}`);
    mock.send('preview', '1');
    await until(() => mock.requests.includes('GET /api/preview?seq=1'), 'preview fetched');
    await page2.screenshot({ path: join(artifacts, 'progress.png') });
  });

  await check('the finished scan replays its frames, then shows the map', async () => {
    Object.assign(mock.session, { scanning: null, ready: true, generation: 1, name: 'shop', root: '/srv/shop', previews: [1, 1] });
    mock.send('session', JSON.stringify(mock.session));
    await page2.waitForSelector('.replay');
    // The captions count links in words: "12 appels", never the identifier of a link type.
    const caption = await until(async () => {
      const text = await page2.locator('.replay-caption').textContent();
      return text.includes('dépendances déclarées') ? text : undefined;
    }, 'a caption that counts links');
    assert(!/depends_on|calls_async|\b(calls|deploys|uses|exposes)\b/.test(caption), `identifiers in the caption: ${caption}`);
    await page2.keyboard.press('Escape');
    await page2.waitForSelector('.loading', { state: 'hidden' });
    await page2.waitForSelector('.box[data-id="unit:shop:api"]:not(.unrevealed)');
    assert((await page2.title()) === 'shop — Tiravelon', `title ${await page2.title()}`);
    assert((await page2.locator('.brand').textContent()) === 'shop', 'brand shows the folder');
  });

  await check('the stand-in pages ran without a script error', async () => {
    assert(errors.length === 0, errors.join('\n'));
  });
  mock.server.closeAllConnections?.();
  mock.server.close();
} catch (err) {
  failed += 1;
  console.log(`not ok - setup\n  ${err?.stack ?? err}`);
} finally {
  await browser.close();
  serve?.child.kill('SIGTERM');
  rmSync(work, { recursive: true, force: true });
}

console.log(`screenshots in ${artifacts}`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
