import { afterEach, describe, expect, it } from 'vitest';
import { setLang } from '../src/i18n';
import { cleanPath, fraction, progressLabel, replayScenes, sceneSummary, since, STEP_WEIGHTS, type Report } from '../src/progress';
import { orderLinks } from '../src/loading';
import { edge, graph, unit } from './fixture';

afterEach(() => setLang('fr'));

const rep = (o: Partial<Report>): Report => ({ step: 0, files: 0, bytes: 0, repos: 0, units: 0, links: 0, done: 0, total: 0, ...o });
const STEPS = ['Repérage des repos', 'Lecture des fichiers', 'Manifestes et unités', 'Liens d\'exécution', 'Imports', 'Code mort', 'Paquets', 'Interfaces exposées', 'Appels entre services', 'Anti-patterns'];

describe('scan progress', () => {
  it('is indeterminate while files are read without an expected count, determinate afterwards', () => {
    expect(fraction(rep({ step: 1, files: 40 }), null)).toBeUndefined();
    expect(fraction(rep({ step: 1, files: 40 }), 80)).toBeCloseTo(0.01 + 0.08 * 0.5);
    expect(fraction(rep({ step: 2 }), null)).toBeCloseTo(0.09);
    expect(fraction(rep({ step: 4, done: 50, total: 100 }), null)).toBeCloseTo(0.13 + 0.31);
  });

  it('never reaches the end before the map is ready', () => {
    expect(STEP_WEIGHTS.reduce((a, b) => a + b, 0)).toBeCloseTo(1);
    expect(fraction(rep({ step: 10, done: 1, total: 1 }), null)).toBe(0.99);
  });

  it.each([
    [rep({ step: 4, done: 3, total: 12 }), 'Imports : 3 / 12 fichiers de code analysés…'],
    [rep({ step: 2 }), 'Manifestes et unités…'],
    [rep({ step: 10 }), 'Préparation de la carte'],
  ])('labels %j', (r, text) => {
    expect(progressLabel(r, STEPS)).toBe(text);
  });
});

describe('recent folders', () => {
  const now = 1_000_000_000_000;
  it.each([
    [now - 30_000, "à l'instant"], [now - 5 * 60_000, 'il y a 5 min'], [now - 3 * 3_600_000, 'il y a 3 h'],
    [now - 30 * 3_600_000, 'hier'], [now - 5 * 86_400_000, 'il y a 5 j'], [now + 5000, "à l'instant"],
  ])('opened at %i reads %s', (at, text) => {
    expect(since(at, now)).toBe(text);
  });

  it('takes the quotes off a pasted path', () => {
    expect(cleanPath('  "C:\\Users\\me\\shop" ')).toBe('C:\\Users\\me\\shop');
    expect(cleanPath('/srv/shop')).toBe('/srv/shop');
  });
});

describe('replay', () => {
  const a = unit('r', 'a');
  const b = unit('r', 'b');
  const c = edge('calls', a.id, b.id);
  const final = graph([a, b], [c]);

  it('gives each element to the first frame that holds it and skips empty frames', () => {
    const frames = [
      { step: 2, graph: graph([a]) },
      { step: 3, graph: graph([a]) },
      { step: 8, graph: graph([a]) },
    ];
    const scenes = replayScenes(final, frames, STEPS);
    expect(scenes.map((s) => [s.label, s.nodes, s.links])).toEqual([
      ['Repérage des repos', ['repo:r'], []],
      ['Manifestes et unités', [a.id], []],
      ['Appels entre services', [b.id], [c.id]],
    ]);
    expect(replayScenes(final, [], STEPS)).toEqual([]);
  });

  it('orders links from the sources already on screen', () => {
    const x = unit('r', 'x');
    const e1 = edge('calls', x.id, a.id);
    const e2 = edge('calls', b.id, x.id);
    const edges = new Map([e1, e2].map((e) => [e.id, e]));
    expect(orderLinks([e1.id, e2.id], edges, new Set([b.id]))).toEqual([e2.id, e1.id]);
    expect(orderLinks([e1.id, e2.id], edges, new Set(), (id) => (id === x.id ? 'app' : undefined))).toEqual([e1.id, e2.id]);
  });

  it('names what a scene adds in words, in both languages', () => {
    const d1 = edge('depends_on', a.id, b.id);
    const d2 = edge('depends_on', b.id, a.id);
    const w = edge('deploys', a.id, b.id);
    const odd = edge('strange_link', a.id, b.id);
    const all = graph([a, b], [c, d1, d2, w, odd]);
    const scene = { label: 'Imports', nodes: [a.id], links: [c.id, d1.id, d2.id, w.id, odd.id] };
    expect(sceneSummary(all, scene)).toBe('1 unité · 1 appel · 2 dépendances déclarées · 1 lien de déploiement · 1 strange_link');
    setLang('en');
    expect(sceneSummary(all, scene)).toBe('1 unit · 1 call · 2 declared dependencies · 1 deployment link · 1 strange_link');
    expect(sceneSummary(all, { label: 'x', nodes: [], links: [] })).toBe('nothing new on the map');
  });
});
