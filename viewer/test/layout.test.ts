import ELK from 'elkjs/lib/elk.bundled.js';
import { describe, expect, it } from 'vitest';
import { elkGraph, joinsFrames, lonelyId, LONELY_OPTIONS, packRows, REPO_OPTIONS, ROOT_OPTIONS, type ElkNode } from '../src/layout';
import { buildModel, defaultOptions, scene } from '../src/model';
import { edge, file, graph, unit } from './fixture';
import type { GNode } from '../src/graph';

describe('layout engine options', () => {
  it.each([
    ['elk.algorithm', 'layered'], ['elk.direction', 'LEFT'], ['elk.hierarchyHandling', 'INCLUDE_CHILDREN'],
    ['elk.edgeRouting', 'ORTHOGONAL'], ['elk.layered.spacing.nodeNodeBetweenLayers', '56'], ['elk.spacing.nodeNode', '22'],
    ['elk.layered.spacing.edgeNodeBetweenLayers', '24'], ['elk.spacing.edgeEdge', '10'],
    ['elk.layered.nodePlacement.strategy', 'NETWORK_SIMPLEX'], ['elk.layered.crossingMinimization.strategy', 'LAYER_SWEEP'],
    ['elk.layered.considerModelOrder.strategy', 'NODES_AND_EDGES'], ['elk.layered.mergeEdges', 'true'],
  ])('%s is %s', (k, v) => {
    expect(ROOT_OPTIONS[k]).toBe(v);
  });

  it('pads frames and packs the sub-frame of units without links', () => {
    expect(REPO_OPTIONS['elk.padding']).toBe('[top=48,left=24,bottom=24,right=24]');
    expect(LONELY_OPTIONS).toMatchObject({ 'elk.algorithm': 'rectpacking', 'elk.aspectRatio': '2.4', 'elk.spacing.nodeNode': '12', 'elk.padding': '[top=38,left=14,bottom=14,right=14]' });
  });
});

describe('layout graph', () => {
  const a = unit('r', 'a');
  const b = unit('r', 'b');
  const lone1 = unit('r', 'lone1');
  const lone2 = unit('r', 'lone2');
  const test = unit('r', 'tests/it');
  const db: GNode = { id: 'resource:*:db', type: 'resource', name: 'db', attrs: { kind: 'database' } };
  const fa = file(a, 'x.ts');
  const f2 = file(lone2, 'x.ts');
  const f1 = file(lone1, 'y.ts');
  const m = buildModel(graph([a, b, lone1, lone2, test, db, fa, f1, f2], [
    edge('calls', a.id, b.id), edge('uses', fa.id, db.id), edge('calls', test.id, a.id),
    // lone2 is imported by lone1: counted for the order, but code links are off here
    edge('imports', f1.id, f2.id),
  ]));

  it('puts linked boxes in their frame, the others in a sub-frame, free resources outside', () => {
    const g = elkGraph(m, scene(m, { ...defaultOptions(), code: false, tests: true }));
    expect(g.children!.map((c) => c.id)).toEqual(['repo:r', db.id]);
    const repo = g.children![0];
    expect(repo.children!.map((c) => c.id)).toEqual([lonelyId('repo:r'), a.id, b.id, test.id].sort());
    const lonely = repo.children!.find((c) => c.id === lonelyId('repo:r'))!;
    expect(lonely.labels![0].text).toBe('Sans lien visible · 2 unités');
    expect(lonely.children!.map((c) => [c.id, c.width, c.height])).toEqual([[lone1.id, 236, 66], [lone2.id, 236, 66]]);
    expect(g.children![1]).toMatchObject({ width: 188, height: 46 });
    expect(repo.children!.find((c) => c.id === test.id)!.layoutOptions).toEqual({ 'elk.layered.layering.layerConstraint': 'FIRST' });
    expect(joinsFrames(g)).toBe(true);
  });

  it('orders the sub-frame by importers when code links count', () => {
    const g = elkGraph(m, scene(m, { ...defaultOptions(), code: true }));
    // with code links on, lone1 → lone2 is a stroke: neither is lonely any more
    expect(g.children![0].children!.map((c) => c.id)).not.toContain(lonelyId('repo:r'));
  });

  it('leaves a single unlinked unit of an otherwise empty repository on its own', () => {
    const only = unit('q', 'only');
    const mm = buildModel(graph([only]));
    const g = elkGraph(mm, scene(mm, defaultOptions()));
    expect(g.children![0].children!.map((c) => c.id)).toEqual([only.id]);
    expect(joinsFrames(g)).toBe(false);
  });

  it('is laid out by the engine with every box inside its frame', async () => {
    const g = elkGraph(m, scene(m, { ...defaultOptions(), code: false, tests: true }));
    const laid = (await new ELK().layout(g as never)) as unknown as ElkNode;
    const repo = laid.children![0];
    for (const c of repo.children!) {
      expect(c.x! + c.width!).toBeLessThanOrEqual(repo.width! + 0.5);
      expect(c.y!).toBeGreaterThanOrEqual(48 - 0.5);
    }
    expect(laid.edges!.every((e) => (e.sections ?? []).length > 0)).toBe(true);
  });
});

describe('frame packing', () => {
  const frames = [
    { id: 'a', width: 400, height: 300 }, { id: 'b', width: 400, height: 200 },
    { id: 'c', width: 400, height: 200 }, { id: 'd', width: 400, height: 100 },
  ];

  it('keeps one row in a wide window', () => {
    const p = packRows(frames, 8);
    expect([...p.positions.values()].every((pt) => pt.y === 0)).toBe(true);
    expect(p.width).toBe(4 * 400 + 3 * 40);
  });

  it('stacks rows, tallest first, in a tall window', () => {
    const p = packRows(frames, 0.5);
    expect(p.positions.get('a')).toEqual({ x: 0, y: 0 });
    expect(p.width).toBe(400);
    expect(p.positions.get('d')!.y).toBe(300 + 40 + 200 + 40 + 200 + 40);
  });

  it('finds the packing drawn largest in a square window', () => {
    const p = packRows(frames, 1);
    expect(p.width).toBe(840);
    expect(p.positions.get('c')).toEqual({ x: 0, y: 340 });
  });
});

describe('large maps', () => {
  it('lay each frame out on its own and leave the links between frames to the drawing', () => {
    const nodes: GNode[] = [];
    const edges = [];
    for (let r = 0; r < 3; r++) {
      for (let u = 0; u < 70; u++) nodes.push(unit(`r${r}`, `u${u}`));
      edges.push(edge('calls', `unit:r${r}:u1`, `unit:r${r}:u0`));
    }
    edges.push(edge('calls', 'unit:r1:u5', 'unit:r0:u5'), edge('calls', 'unit:r1:u6', 'unit:r0:u6'));
    const mm = buildModel(graph(nodes, edges));
    const g = elkGraph(mm, scene(mm, defaultOptions()));
    expect(g.layoutOptions!['elk.hierarchyHandling']).toBe('SEPARATE_CHILDREN');
    expect(g.edges).toEqual([]);
    expect(joinsFrames(g)).toBe(false);
    expect(g.children!.find((c) => c.id === 'repo:r2')!.edges!.map((e) => e.sources[0])).toEqual(['unit:r2:u1']);
  });
});
