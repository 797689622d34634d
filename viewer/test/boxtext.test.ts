import { describe, expect, it } from 'vitest';
import { boxTexts, distinctCuts } from '../src/boxtext';
import { buildModel } from '../src/model';
import type { GNode } from '../src/graph';
import { graph, unit } from './fixture';

const cuts = (texts: string[], max = 26): string[] => {
  const out = distinctCuts(new Map(texts.map((x, i) => [String(i), x])), () => max);
  return texts.map((_, i) => out.get(String(i))!);
};

describe('box titles', () => {
  it.each([
    ['two names that differ at their start keep it', ['Mobile.Shopping.HttpAggregator', 'Web.Shopping.HttpAggregator'],
      ['Mobile.…HttpAggregator', 'Web.…HttpAggregator']],
    ['names that differ in the middle keep the word that does', ['very-long-service-alpha-worker-process', 'very-long-service-beta-worker-process'],
      ['very-…alpha-worker-process', 'very-…beta-worker-process']],
    ['a cut that tells names apart is the usual one', ['Mobile.Shopping.HttpAggregator', 'Ordering.BackgroundTasks'],
      ['…Shopping.HttpAggregator', 'Ordering.BackgroundTasks']],
    ['one name given twice reads the same twice', ['Base de données (EntityFrameworkCore)', 'Base de données (EntityFrameworkCore)'],
      ['Base de donnée…meworkCore)', 'Base de donnée…meworkCore)']],
  ])('%s', (_name, texts, expected) => {
    expect(cuts(texts)).toEqual(expected);
  });

  it('never gives two different names the same title', () => {
    // Look-alike names: shared starts, shared ends, a name that begins another.
    const parts = ['Mobile', 'Web', 'eShop.Services', 'eShop.Services.Ordering', 'Shopping', 'Shopping.Http'];
    const ends = ['HttpAggregator', 'Aggregator.Http', 'API', 'BackgroundTasks.Worker'];
    const names = parts.flatMap((p) => ends.flatMap((e) => [`${p}.${e}`, `${p}.Bff.${e}`, `${p}-${e.toLowerCase()}`]));
    for (const max of [12, 22, 26]) {
      const out = cuts(names, max);
      const seen = new Map<string, string>();
      for (const [i, cut] of out.entries()) {
        expect(seen.get(cut) ?? names[i], `${cut} at ${max}`).toBe(names[i]);
        seen.set(cut, names[i]);
        // A name stays whole only when it shares nearly all of its room with another name.
        if (cut !== names[i]) expect(cut.length).toBeLessThanOrEqual(max);
      }
    }
  });

  it('names the unit of each per-unit resource and the place of units of one name', () => {
    const units = ['Basket.API', 'Ordering.API'].map((n) => unit('r', `src/${n}`, n));
    const owned = units.flatMap((u): GNode[] => [
      { id: `resource:r:database:${u.name}:ef`, type: 'resource', name: 'Base de données (EntityFrameworkCore)', parent: 'repo:r', attrs: { kind: 'database', unit: u.id } },
      { id: `resource:r:filesystem:${u.name}:`, type: 'resource', name: 'Fichiers', parent: 'repo:r', attrs: { kind: 'filesystem', unit: u.id } },
    ]);
    const apis = [unit('r', 'a/api', '@a/api'), unit('r', 'b/api', '@b/api')];
    const alone: GNode = { id: 'resource:r:cache', type: 'resource', name: 'cache', attrs: { kind: 'cache' } };
    const m = buildModel(graph([...units, ...owned, ...apis, alone]));
    const texts = boxTexts(m, [...units, ...owned, ...apis, alone].map((n) => n.id));
    const read = (id: string) => texts.get(id)!;
    expect(owned.map((n) => [read(n.id).title, read(n.id).sub])).toEqual([
      ['Base de donn…workCore)', 'Basket.API'], ['Fichiers', 'Basket.API'],
      ['Base de donn…workCore)', 'Ordering.API'], ['Fichiers', 'Ordering.API'],
    ]);
    expect(read(owned[0].id).hover).toBe('Base de données (EntityFrameworkCore)\nBasket.API');
    expect(apis.map((u) => [read(u.id).title, read(u.id).sub, read(u.id).hover])).toEqual([
      ['api', 'a/api', 'api\n@a/api\na/api'], ['api', 'b/api', 'api\n@b/api\nb/api'],
    ]);
    expect(read(alone.id)).toEqual({ title: 'cache', sub: 'cache', hover: 'cache' });
    expect(read(units[0].id).sub).toBe('0 fichier');
  });
});
