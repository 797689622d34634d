import { describe, expect, it } from 'vitest';
import {
  buildModel, defaultOptions, isTestFinding, isTestPath, label, mainLanguage, scene, shorten, summary, unitsAwayFrom,
  type ViewOptions,
} from '../src/model';
import { items, search } from '../src/search';
import { edge, file, graph, unit } from './fixture';
import type { Finding, GNode } from '../src/graph';

const opts = (o: Partial<ViewOptions> = {}): ViewOptions => ({ ...defaultOptions(), ...o });

/// Six services under services/, each imported by one outside unit, plus what a case adds.
function services(extra: (units: GNode[], app: GNode) => { nodes?: GNode[]; edges?: ReturnType<typeof edge>[] } = () => ({})) {
  const app = unit('r', 'app');
  const appFile = file(app, 'main.ts');
  const units = Array.from({ length: 6 }, (_, i) => unit('r', `services/s${i}`));
  const files = units.map((u) => file(u, 'index.ts'));
  const imports = files.map((f) => edge('imports', appFile.id, f.id));
  const more = extra(units, app);
  return buildModel(graph([app, appFile, ...units, ...files, ...(more.nodes ?? [])], [...imports, ...(more.edges ?? [])]));
}

describe('families', () => {
  it('folds six quiet look-alike units into one box', () => {
    const m = services();
    expect([...m.families.keys()]).toEqual(['family:r:services']);
    expect(label(m, 'family:r:services')).toBe('services/*');
    const sc = scene(m, opts());
    expect(sc.boxes.sort()).toEqual(['family:r:services', 'unit:r:app']);
    // Unfolded, the members come back.
    expect(scene(m, opts({ expanded: new Set(['family:r:services']) })).boxes).toHaveLength(7);
  });

  it.each([
    ['a seventh member with a call of its own', (units: GNode[], app: GNode) => {
      const u = unit('r', 'services/s6');
      return { nodes: [u], edges: [edge('calls', u.id, app.id)] };
    }],
    ['members importing each other', (units: GNode[]) => {
      const fs = units.map((u) => `file:r:${u.attrs!.path}/index.ts`);
      return { edges: [edge('imports', fs[0], fs[1]), edge('imports', fs[1], fs[2]), edge('imports', fs[2], fs[3]), edge('imports', fs[3], fs[4])] };
    }],
    ['members imported by many outside units', (units: GNode[]) => {
      const outside = [0, 1, 2].map((i) => unit('r', `o${i}`));
      const outFiles = outside.map((o) => file(o, 'a.ts'));
      const edges = units.slice(0, 2).flatMap((u) => outFiles.map((f) => edge('imports', f.id, `file:r:${u.attrs!.path}/index.ts`)));
      return { nodes: [...outside, ...outFiles], edges };
    }],
  ])('is prevented by %s', (_name, extra) => {
    expect(services(extra).families.size).toBe(0);
  });

  it('never groups units at the root of a repository', () => {
    const units = Array.from({ length: 7 }, (_, i) => unit('r', `u${i}`));
    expect(buildModel(graph(units)).families.size).toBe(0);
  });
});

describe('labels', () => {
  it.each([
    [['shop-api', 'shop-web', 'shop-worker'], ['api', 'web', 'worker']],
    [['shop-api', 'shop-web'], ['shop-api', 'shop-web']],
    [['ab-x', 'ab-y', 'ab-z'], ['ab-x', 'ab-y', 'ab-z']],
    [['svc.orders', 'svc.billing', 'svc.x'], ['orders', 'billing', 'x']],
    [['shop-', 'shop-a', 'shop-b'], ['shop-', 'a', 'b']],
  ])('%j are labelled %j', (names, labels) => {
    const m = buildModel(graph(names.map((n) => unit('r', n, n))));
    expect(names.map((n) => label(m, `unit:r:${n}`))).toEqual(labels);
  });

  it('reads names with a colon or a slash', () => {
    const m = buildModel(graph([unit('r', 'a', 'com.shop:orders'), unit('r', 'pkg/ui', '@shop/ui'), unit('r', '.', '@shop/root')]));
    expect(label(m, 'unit:r:a')).toBe('orders');
    expect(label(m, 'unit:r:pkg/ui')).toBe('ui');
    expect(label(m, 'unit:r:.')).toBe('root');
    expect(label(m, 'endpoint:r:api:http:GET /x')).toBe('api:http:GET /x');
    expect(label(m, 'alone')).toBe('alone');
  });

  it.each([
    ['short', 10, 'short'],
    ['com.example.orders.OrderService', 24, '…orders.OrderService'],
    ['com.example.orders.api.v1', 12, '…api.v1'],
    ['com.example.AVeryLongClassNameIndeed', 12, 'com.exa…deed'],
    ['a rather long plain text', 11, 'a rath…text'],
  ])('shortens %s to %i characters', (text, max, out) => {
    expect(shorten(text, max)).toBe(out);
    expect(shorten(text, max).length).toBeLessThanOrEqual(max);
  });

  it('takes the main language among programming languages first', () => {
    const st = (langs: [string, number][]) => ({ files: 0, lines: 0, packages: 0, langs: new Map(langs) });
    expect(mainLanguage(st([['json', 900], ['go', 10]]))).toBe('go');
    expect(mainLanguage(st([['json', 900], ['yaml', 10]]))).toBe('json');
    expect(mainLanguage(st([]))).toBeUndefined();
  });
});

describe('test code', () => {
  it.each([
    ['src/tests/api', true], ['Orders.UnitTests', true], ['e2e', true], ['src/specs', true],
    ['contest', false], ['latest/api', false], ['src/spectrum', false],
  ])('unit path %s is test code: %s', (path, yes) => {
    expect(isTestPath(path)).toBe(yes);
  });

  it.each([
    ['src/orders.spec.ts', true], ['src/inspect.ts', false], ['pkg/api_test.go', true], ['ui/Button.stories.tsx', true],
    ['App.Tests/Thing.cs', true], ['src/__tests__/a.ts', true], ['src/contest.ts', false], ['web/flow.e2e.ts', true],
  ])('finding in %s is test code: %s', (path, yes) => {
    const u = unit('r', 'src');
    const m = buildModel(graph([u]));
    const f: Finding = { rule: 'x@1', subject: u.id, message: '', confidence: 'haute', evidence: { repo: 'repo:r', path, line: 1, column: 1, hash: '' } };
    expect(isTestFinding(m, f)).toBe(yes);
  });
});

describe('strokes', () => {
  const a = unit('r', 'a');
  const b = unit('r', 'b');
  const fa = file(a, 'x.ts');
  const topic: GNode = { id: 'topic:r:orders', type: 'topic', name: 'orders', parent: 'repo:r' };
  const db: GNode = { id: 'resource:r:db', type: 'resource', name: 'db', parent: 'repo:r', attrs: { kind: 'database' } };
  const m = buildModel(graph([a, b, fa, topic, db], [
    edge('calls_async', a.id, b.id), edge('publishes', fa.id, topic.id), edge('consumes', b.id, topic.id),
    edge('depends_on', a.id, b.id), edge('uses', fa.id, db.id), edge('calls', a.id, b.id),
  ]));

  it('draws the asynchronous call while topics are hidden', () => {
    const sc = scene(m, opts());
    expect(sc.boxes.sort()).toEqual([db.id, a.id, b.id].sort());
    expect(sc.strokes.map((k) => k.id).sort()).toEqual([`calls|${a.id}→${b.id}`, `uses|${a.id}→${db.id}`]);
    const call = sc.strokes.find((k) => k.type === 'calls')!;
    expect(call.links.map((l) => l.type).sort()).toEqual(['calls', 'calls_async']);
  });

  it('draws publishes and consumes instead when topics are shown', () => {
    const ids = scene(m, opts({ topics: true })).strokes.map((k) => k.id).sort();
    expect(ids).toContain(`publishes|${a.id}→${topic.id}`);
    expect(ids).toContain(`consumes|${b.id}→${topic.id}`);
    expect(scene(m, opts({ topics: true })).strokes.find((k) => k.source === a.id && k.target === b.id)!.links.map((l) => l.type)).toEqual(['calls']);
  });

  it('draws dependencies only when asked', () => {
    const links = (o: ViewOptions) => scene(m, o).strokes.find((k) => k.target === b.id)!.links.map((l) => l.type).sort();
    expect(links(opts())).not.toContain('depends_on');
    expect(links(opts({ deps: true }))).toContain('depends_on');
  });

  it('sets a shared foundation apart from the drawn code links', () => {
    const core = unit('r', 'core');
    const coreFile = file(core, 'i.ts');
    const others = Array.from({ length: 11 }, (_, i) => unit('r', `u${i}`));
    const files = others.map((u) => file(u, 'm.ts'));
    const edges = files.slice(0, 8).map((f) => edge('imports', f.id, coreFile.id));
    // the last three take part in code links among themselves
    edges.push(edge('imports', files[8].id, files[9].id), edge('imports', files[9].id, files[10].id));
    const mm = buildModel(graph([core, coreFile, ...others, ...files], edges));
    const sc = scene(mm, opts());
    // 12 boxes take part: threshold max(6, ceil(12 × 0.25)) = 6, and 8 import the core.
    expect(sc.foundations).toEqual([core.id]);
    expect(sc.hiddenCode).toHaveLength(8);
    expect(sc.strokes.filter((k) => k.type === 'imports')).toHaveLength(2);
    expect(scene(mm, opts({ code: false })).strokes).toHaveLength(0);
  });

  it('hides test units unless shown', () => {
    const t = unit('r', 'tests/e2e');
    const mm = buildModel(graph([a, t], [edge('calls', t.id, a.id)]));
    expect(scene(mm, opts()).boxes).toEqual([a.id]);
    expect(scene(mm, opts({ tests: true })).strokes).toHaveLength(1);
  });

  it('focuses on the units linked to one unit', () => {
    const c = unit('r', 'c');
    const mm = buildModel(graph([a, b, c, fa], [edge('calls', fa.id, b.id)]));
    expect(unitsAwayFrom(mm, a.id)).toEqual([c.id]);
  });

  it('counts the summary line', () => {
    const ep: GNode = { id: 'endpoint:r:b:http:GET /x', type: 'endpoint', name: 'GET /x', parent: b.id };
    const mm = buildModel(graph([a, b, fa, ep], [edge('calls', fa.id, ep.id), edge('calls', a.id, b.id), edge('imports', fa.id, fa.id)]));
    expect(summary(mm)).toMatchObject({ repos: 1, units: 2, files: 1, unitCalls: 1, routeCalls: 1, imports: 1 });
  });
});

describe('search palette', () => {
  it('ranks a unit above a file for the same query', () => {
    const orders = unit('r', 'orders', 'Orders');
    const f = file(orders, 'src/order.ts');
    const hits = search(items(buildModel(graph([orders, f]))), 'ord');
    expect(hits.map((x) => x.id)).toEqual([orders.id, f.id]);
    expect(hits[0].marks).toEqual([0, 1, 2]);
  });

  it('scores characters found in order, and leaves out the rest', () => {
    const u = unit('r', 'billing-core', 'billing-core');
    const list = items(buildModel(graph([u])));
    expect(search(list, 'bcr').map((x) => x.id)).toEqual([u.id]);
    expect(search(list, 'zz')).toEqual([]);
  });

  it('lists units, resources and topics for an empty query', () => {
    const u = unit('r', 'a');
    const f = file(u, 'x.ts');
    const db: GNode = { id: 'resource:r:db', type: 'resource', name: 'db', attrs: { kind: 'database' } };
    const hits = search(items(buildModel(graph([u, f, db]))), '  ');
    expect(hits.map((x) => x.id)).toEqual([u.id, db.id]);
    expect(hits[1].hint).toBe('base de données');
  });
});
