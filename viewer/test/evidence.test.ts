import { describe, expect, it } from 'vitest';
import { dedent, evidenceShown, BoundedCache, viaText } from '../src/evidence';
import type { Evidence } from '../src/graph';

const ev = (path: string, line: number): Evidence => ({ repo: 'repo:r', path, line, column: 1, hash: '' });

describe('evidence lines', () => {
  it('moves the route declaration last', () => {
    const list = [ev('route.ts', 4), ev('a.ts', 1), ev('b.ts', 2)];
    expect(evidenceShown(list, 'route.ts:4').shown.map((e) => e.path)).toEqual(['a.ts', 'b.ts', 'route.ts']);
  });

  it('shows at most six and keeps the route declaration in sight', () => {
    const list = [ev('route.ts', 9), ...Array.from({ length: 8 }, (_, i) => ev(`f${i}.ts`, i))];
    const { shown, more } = evidenceShown(list, 'route.ts:9');
    expect(shown).toHaveLength(6);
    expect(shown[5].path).toBe('route.ts');
    expect(more).toBe(3);
    expect(evidenceShown(list, undefined).shown[0].path).toBe('route.ts');
  });

  it('removes the common indentation, tabs counting four spaces', () => {
    expect(dedent(['\t\tif (x) {', '\t\t    go();', '', '        }'])).toEqual(['if (x) {', '    go();', '', '}']);
  });

  it('forgets the oldest excerpt first', () => {
    const c = new BoundedCache<number>(2);
    c.set('a', 1);
    c.set('b', 2);
    c.get('a');
    c.set('c', 3);
    expect([c.get('a'), c.get('b'), c.get('c'), c.size]).toEqual([undefined, 2, 3, 2]);
  });

  it.each([
    ['topic:shop:orders.created', 'orders.created'], ['API_URL', 'API_URL'],
    ['http://localhost:5080/invoices', 'http://localhost:5080/invoices'], [42, undefined],
  ])('via %s reads %s', (via, text) => {
    expect(viaText(via)).toBe(text);
  });
});
