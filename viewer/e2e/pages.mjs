// Browser checks of the anti-patterns, impact, paths, home, unit and changes screens against
// the real server: triage kept across a reload, the CSV and SARIF exports (the SARIF against
// its schema), and a comparison of two commits of a repository made here.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync, cpSync } from 'node:fs';
import { join } from 'node:path';
import Ajv from 'ajv-draft-04';

const SCHEMA = new URL('../test/sarif-2.1.0.schema.json', import.meta.url);

async function download(page, button) {
  const [dl] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  return { name: dl.suggestedFilename(), text: readFileSync(await dl.path(), 'utf8') };
}

export async function pageChecks({ page, context, check, assert, until, url, target, artifacts }) {
  await check('the anti-patterns page groups the findings by rule and file', async () => {
    await page.goto(`${url}#/problemes`);
    await page.waitForSelector('.rule-group');
    const head = await page.locator('.page-head').textContent();
    assert(head.includes('Anti-patterns') && head.includes('Dans'), `head ${head}`);
    const loop = page.locator('.rule-group[data-rule="js.await-in-loop@1"]');
    assert(/3 constats · 1 fichier(?!s)/.test(await loop.locator('.rule-head').textContent()), 'await-in-loop group');
    await loop.locator('.file-head').click();
    await loop.locator('.findings .finding').first().waitFor();
    await page.screenshot({ path: join(artifacts, 'problems.png') });
  });

  await check('finding messages draw their code spans as code, without backquotes', async () => {
    const wait = page.locator('.rule-group[data-rule="csharp.sync-over-async@1"] .finding .message');
    assert((await wait.locator('code').allTextContents()).join('|') === 'settled.Wait()', 'no code span');
    assert((await wait.textContent()).startsWith('settled.Wait() attend'), `message ${await wait.textContent()}`);
    const shown = await page.locator('.finding .message').allTextContents();
    assert(shown.length > 0 && shown.every((m) => !m.includes('`')), `a backquote is shown: ${shown.find((m) => m.includes('`'))}`);
  });

  await check('a batch decision is kept by the server across a reload, and "to triage" hides it', async () => {
    const loop = () => page.locator('.rule-group[data-rule="js.await-in-loop@1"]');
    await loop().locator('.rule-head button[data-decision="accepte"]').click();
    await until(() => {
      try {
        return Object.values(JSON.parse(readFileSync(join(target, '.tiravelon', 'triage.json'), 'utf8'))).filter((d) => d === 'accepte').length === 3;
      } catch {
        return false;
      }
    }, 'triage.json with three decisions');
    await page.reload();
    await page.waitForSelector('.rule-group');
    assert((await loop().locator('.rule-head').textContent()).includes('3 triés'), 'decisions lost on reload');
    await page.selectOption('.status-filter', 'a-trier');
    assert(await loop().count() === 0, 'decided rows still shown under "to triage"');
    await page.selectOption('.status-filter', '');
    // Pressed again on a group whose rows all have it, the button withdraws the decision.
    await loop().locator('.rule-head button[data-decision="accepte"]').click();
    assert(!(await loop().locator('.rule-head').textContent()).includes('trié'), 'batch not withdrawn');
    await loop().locator('.rule-head button[data-decision="faux-positif"]').click();
  });

  await check('the CSV export quotes every field and the SARIF export passes the schema', async () => {
    // The sample has no test code, so every finding is exported.
    const count = await page.evaluate(async () => (await (await fetch('api/graph')).json()).findings.length);
    const csv = await download(page, '.export-csv');
    assert(csv.name === 'shop-anti-patterns.csv' || csv.name.endsWith('-anti-patterns.csv'), `name ${csv.name}`);
    assert(csv.text.startsWith('\uFEFF"regle","titre","gravite"'), 'CSV head');
    const lines = csv.text.split('\r\n');
    assert(lines.at(-1) === '' && lines.length === count + 2, `CSV lines ${lines.length}`);
    assert(lines.slice(1, -1).every((l) => /^"(?:[^"]|"")*"(?:,"(?:[^"]|"")*"){9}$/.test(l)), 'a field is not quoted');
    const sarif = await download(page, '.export-sarif');
    assert(sarif.name.endsWith('-anti-patterns.sarif'), `name ${sarif.name}`);
    const doc = JSON.parse(sarif.text);
    const validate = new Ajv({ allErrors: true, strict: false, validateFormats: false, unicodeRegExp: false }).compile(JSON.parse(readFileSync(SCHEMA, 'utf8')));
    assert(validate(doc), JSON.stringify(validate.errors));
    const results = doc.runs[0].results;
    assert(results.length === count, `results ${results.length}`);
    const suppressed = results.filter((r) => r.suppressions);
    assert(suppressed.length === 3 && suppressed.every((r) => r.ruleId === 'js.await-in-loop@1' && r.suppressions[0].justification === 'Faux positif'), 'suppressions');
  });

  await check('a finding\'s detail shows its excerpt, its place and the impact at its file', async () => {
    await page.locator('.rule-group[data-rule="go.io-in-loop@1"] .finding').first().click();
    const d = page.locator('.finding-detail');
    await d.locator('.excerpt .ex-line.hit').waitFor();
    assert(/^shop\/api\/internal\/orders\/orders\.go:\d+$/.test(await d.locator('.place').textContent()), 'place');
    assert((await d.locator('.message code').first().textContent()) === 's.pool.QueryRow', 'the detail shows no code span');
    await until(async () => /Ce qui dépend de (ce fichier|son unité)\./.test(await d.locator('.finding-impact').textContent()), 'impact heading');
    await page.screenshot({ path: join(artifacts, 'finding.png') });
  });

  await check('the impact page marks the target and its hits on the map and copies a Markdown list', async () => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await page.goto(`${url}#/impact/${encodeURIComponent('unit:shop:api')}`);
    await page.waitForSelector('.impact-panel .hit');
    await page.waitForSelector('.box.m-target[data-id="unit:shop:api"]');
    assert(await page.locator('.box.m-direct').count() > 0, 'no direct hit marked');
    assert((await page.locator('.impact-count').textContent()).includes('unités touchées'), 'count');
    await page.click('.copy-pr');
    const md = await page.evaluate(() => navigator.clipboard.readText());
    assert(md.startsWith("### Impact d'un changement de api\n\n- ") && md.endsWith('\n'), `markdown ${md}`);
    await page.screenshot({ path: join(artifacts, 'impact.png') });
  });

  await check('the paths page finds a flow picked from the context menu and draws it', async () => {
    await page.goto(`${url}#/`);
    await page.waitForSelector('.box[data-id="unit:shop:web"]');
    await page.click('.box[data-id="unit:shop:web"]', { button: 'right' });
    await page.click('.context-menu button:has-text("Chemin depuis ici")');
    await page.waitForSelector('.paths-panel');
    await page.click('.box[data-id="unit:shop:api"]', { button: 'right' });
    await page.click('.context-menu button:has-text("Chemin jusqu\'ici")');
    await page.waitForSelector('.paths-heading');
    const heading = await page.locator('.paths-heading').textContent();
    assert(/flux, le plus court d'abord|Aucun flux/.test(heading), `heading ${heading}`);
    if (!heading.startsWith('Aucun')) await page.waitForSelector('.box.m-target[data-id="unit:shop:api"]');
    await page.screenshot({ path: join(artifacts, 'paths.png') });
  });

  await check('the home and unit pages draw the reading guide and a unit\'s exchanges', async () => {
    await page.goto(`${url}#/accueil`);
    await page.waitForSelector('.home-page');
    const home = await page.locator('.home-page').textContent();
    for (const s of ['Par où commencer', 'anti-patterns hors tests']) assert(home.includes(s), `home lacks ${s}`);
    // Each start point names its unit, and opens it.
    const steps = await page.evaluate(async () => (await (await fetch('api/insights')).json()).start_here.slice(0, 8));
    const items = await page.locator('.start-here li').evaluateAll((lis) => lis.map((li) => ({
      unit: li.querySelector('.start-unit')?.dataset.id, name: li.querySelector('.start-unit')?.textContent, text: li.textContent,
    })));
    assert(items.length === steps.length && items.every((x, i) => x.unit === steps[i].unit && x.name === steps[i].name), `start points ${JSON.stringify(items)}`);
    assert(items.every((x, i) => x.text.includes(steps[i].title.split(' · ')[0])), 'a start point lost its kind');
    assert(new Set(items.map((x) => x.name)).size === items.length, 'two start points read the same');
    await page.locator('.start-here .start-unit').nth(1).click();
    await page.waitForSelector(`.panel h2`);
    assert(await page.locator(`.box.selected[data-id="${steps[1].unit}"]`).count() === 1, 'the start point does not open its unit');
    await page.goto(`${url}#/unit/${encodeURIComponent('unit:shop:api')}`);
    await page.waitForSelector('.unit-page .exchanges');
    assert((await page.locator('.unit-page .exchanges').textContent()).includes('Appelée par'), 'exchanges');
  });
}

/// A repository of two commits with fixed dates and identity: the sample, then one more unit.
export function twoCommitRepo(root, sample) {
  const dir = join(root, 'history');
  cpSync(sample, dir, { recursive: true, filter: (p) => !p.includes('.tiravelon') });
  const env = {
    ...process.env, GIT_AUTHOR_NAME: 'Test', GIT_AUTHOR_EMAIL: 'test@example.invalid', GIT_COMMITTER_NAME: 'Test',
    GIT_COMMITTER_EMAIL: 'test@example.invalid', GIT_CONFIG_NOSYSTEM: '1', HOME: root,
  };
  const git = (args, date) => execFileSync('git', ['-c', 'commit.gpgsign=false', ...args], {
    cwd: dir, env: date ? { ...env, GIT_AUTHOR_DATE: date, GIT_COMMITTER_DATE: date } : env, stdio: 'pipe',
  });
  git(['init', '-q', '-b', 'main']);
  git(['add', '-A']);
  git(['commit', '-q', '-m', 'first state'], '2024-01-10T10:00:00Z');
  mkdirSync(join(dir, 'ledger'));
  writeFileSync(join(dir, 'ledger', 'package.json'), JSON.stringify({ name: 'shop-ledger', version: '1.0.0', main: 'index.js' }));
  writeFileSync(join(dir, 'ledger', 'index.js'), 'module.exports = () => 1;\n');
  git(['add', '-A']);
  git(['commit', '-q', '-m', 'add the ledger'], '2024-01-11T10:00:00Z');
  return dir;
}

export async function changesChecks({ page, check, assert, url, artifacts }) {
  await check('the changes page compares two commits picked in the history', async () => {
    await page.goto(`${url}#/changements`);
    await page.click('input[name="diff-mode"][value="rev"]');
    await page.waitForSelector('.history .commit');
    const commits = page.locator('.history .commit');
    assert(await commits.count() === 2, `commits ${await commits.count()}`);
    await commits.nth(1).click();
    await commits.nth(0).click();
    await page.click('.compare');
    await page.waitForSelector('.diff-result', { timeout: 60000 });
    const title = await page.locator('.diff-title').textContent();
    assert(/^commit [0-9a-f]{7} → commit [0-9a-f]{7}$/.test(title), `title ${title}`);
    assert((await page.locator('.diff-result').textContent()).includes('ledger'), 'the added unit is not listed');
    await page.screenshot({ path: join(artifacts, 'changes.png') });
  });

  await check('the changes page finds no change in uncommitted code', async () => {
    await page.click('input[name="diff-mode"][value="uncommitted"]');
    await page.click('.compare');
    await page.waitForSelector('.diff-result .no-change', { timeout: 60000 });
    assert((await page.locator('.diff-title').textContent()) === 'dernier commit → code actuel', 'title');
  });
}
