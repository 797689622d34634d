import { describe, expect, it } from 'vitest';
import { dedent, evidenceShown, exampleLink, inTestCode, BoundedCache, viaText } from '../src/evidence';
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

  it('shows lines outside test code first, the route declaration still last', () => {
    const list = [ev('src/test/java/ATest.java', 3), ev('route.ts', 9), ev('src/main/java/A.java', 5), ev('src/a.spec.ts', 1)];
    expect(evidenceShown(list, 'route.ts:9').shown.map((e) => e.path))
      .toEqual(['src/main/java/A.java', 'src/test/java/ATest.java', 'src/a.spec.ts', 'route.ts']);
    const crowded = [...Array.from({ length: 6 }, (_, i) => ev(`__tests__/t${i}.ts`, i)), ev('src/a.ts', 1)];
    expect(evidenceShown(crowded, undefined).shown[0].path).toBe('src/a.ts');
  });

  it.each([
    ['src/test/java/ATest.java', true], ['Api.Tests/OrdersTest.cs', true], ['web/src/a.spec.ts', true],
    ['src/__tests__/a.ts', true], ['src/main/java/A.java', false], ['src/latest/a.ts', false],
  ])('%s lies in test code: %s', (path, test) => {
    expect(inTestCode(path)).toBe(test);
  });

  it('takes the example of a relation from code outside tests, else the first link', () => {
    const inTest = { id: 't', evidence: [ev('src/test/a.ts', 1)] };
    const outside = { id: 'o', evidence: [ev('src/test/b.ts', 1), ev('src/b.ts', 2)] };
    expect(exampleLink([inTest, outside])?.id).toBe('o');
    expect(exampleLink([inTest])?.id).toBe('t');
    expect(exampleLink([])).toBeUndefined();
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
