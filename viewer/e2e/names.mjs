// Browser checks of what the map's boxes read: two boxes whose names differ never read the
// same, boxes of one name are told apart by their second line, and the full name shows on hover.
import { join } from 'node:path';

/// Every drawn box: its id, its title, its second line and the lines of its tooltip.
export function boxReadings(page) {
  return page.evaluate(() => [...document.querySelectorAll('.box')].map((b) => ({
    id: b.dataset.id,
    title: b.querySelector('.box-label')?.textContent ?? '',
    sub: b.querySelector('.box-sub')?.textContent ?? '',
    hover: (b.querySelector('title')?.textContent ?? '').split('\n'),
  })));
}

/// Fails when two boxes of different names share a title, or when two boxes read the same on
/// both lines.
export function assertDistinct(assert, boxes) {
  const byTitle = new Map();
  const byBoth = new Map();
  for (const b of boxes) {
    const other = byTitle.get(b.title);
    assert(!other || other.hover[0] === b.hover[0], `"${other?.hover[0]}" and "${b.hover[0]}" both read "${b.title}"`);
    byTitle.set(b.title, b);
    const key = `${b.title}\n${b.sub}`;
    assert(!byBoth.has(key), `${byBoth.get(key)?.id} and ${b.id} both read "${b.title} / ${b.sub}"`);
    byBoth.set(key, b);
  }
}

export async function lookalikeChecks({ page, check, assert, url, artifacts }) {
  await check('look-alike names: every box reads apart from the others, with its full name on hover', async () => {
    await page.goto(`${url}#/`);
    await page.waitForSelector('.box[data-id$="Basket.API"]', { timeout: 30000 });
    const boxes = await boxReadings(page);
    assertDistinct(assert, boxes);
    const unit = (name) => boxes.find((b) => b.hover[0] === name);
    const mobile = unit('Mobile.Shopping.HttpAggregator');
    const web = unit('Web.Shopping.HttpAggregator');
    assert(mobile && web, `aggregators not found: ${JSON.stringify(boxes)}`);
    assert(mobile.title.startsWith('Mobile') && web.title.startsWith('Web'), `titles ${mobile.title} / ${web.title}`);
    // A resource of each unit: one name, told apart by its unit on the second line.
    for (const name of ['Fichiers', 'Base de données (EntityFrameworkCore)']) {
      const same = boxes.filter((b) => b.hover[0] === name);
      assert(same.length === 3, `${same.length} boxes named ${name}`);
      const subs = same.map((b) => b.sub).sort();
      assert(JSON.stringify(subs) === JSON.stringify(['Basket.API', 'Catalog.API', 'Ordering.API']), `second lines ${subs}`);
      assert(same.every((b) => b.hover[1] === b.sub), 'the unit is not on hover');
    }
    const over = await page.evaluate(() => [...document.querySelectorAll('.box')].flatMap((b) => {
      const width = Number(b.querySelector('rect').getAttribute('width'));
      return [...b.querySelectorAll('text')].filter((t) => { const r = t.getBBox(); return r.x + r.width > width - 4; }).map((t) => t.textContent);
    }));
    assert(over.length === 0, `texts past their box: ${over}`);
    await page.screenshot({ path: join(artifacts, 'lookalike.png') });
  });
}
