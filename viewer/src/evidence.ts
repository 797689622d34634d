// Evidence lines of a link and the source excerpts shown under them.
import type { Evidence } from './graph';

const TEST_FOLDER = /^(test|tests|__tests__|e2e|spec|specs)$|\.(tests|unittests|functionaltests)$|_test$/;

/// True when a repository-relative path lies in test code: in a test folder, or in a file named as
/// a test, a spec or a story.
export function inTestCode(path: string): boolean {
  const parts = path.toLowerCase().split('/');
  const file = parts.pop() ?? '';
  if (parts.some((p) => TEST_FOLDER.test(p))) return true;
  return /[._-](test|spec)\./.test(file) || file.includes('.stories.') || file.includes('.e2e.');
}

/// At most `max` evidence lines, those outside test code first (a test that mocks a call proves
/// it less well than the code that makes it), the one that `route_at` ("path:line") names moved
/// last, and the number left out.
export function evidenceShown(evidence: readonly Evidence[], routeAt: string | undefined, max = 6): { shown: Evidence[]; more: number } {
  const list = [...evidence.filter((e) => !inTestCode(e.path)), ...evidence.filter((e) => inTestCode(e.path))];
  if (routeAt) {
    const i = list.findIndex((e) => `${e.path}:${e.line}` === routeAt);
    if (i >= 0) list.push(...list.splice(i, 1));
  }
  if (list.length <= max) return { shown: list, more: 0 };
  // The named line stays in sight: it takes the last shown place.
  const named = routeAt && `${list[list.length - 1].path}:${list[list.length - 1].line}` === routeAt;
  const shown = named ? [...list.slice(0, max - 1), list[list.length - 1]] : list.slice(0, max);
  return { shown, more: list.length - max };
}

/// The one link shown as an example of a relation: the first with a line outside test code, else
/// the first.
export function exampleLink<L extends { evidence: readonly Evidence[] }>(links: readonly L[]): L | undefined {
  return links.find((l) => l.evidence.some((e) => !inTestCode(e.path))) ?? links[0];
}

/// Lines of an excerpt ready to show: tabs as four spaces, the common indentation removed.
export function dedent(lines: readonly string[]): string[] {
  const expanded = lines.map((l) => l.replace(/\t/g, '    '));
  let common = Infinity;
  for (const l of expanded) {
    if (!l.trim()) continue;
    common = Math.min(common, l.length - l.trimStart().length);
  }
  if (!Number.isFinite(common)) common = 0;
  return expanded.map((l) => l.slice(Math.min(common, l.length - l.trimStart().length)));
}

/// A cache that forgets the entry stored first beyond `limit` entries.
export class BoundedCache<V> {
  private map = new Map<string, V>();
  constructor(private limit: number) {}
  get(key: string): V | undefined {
    return this.map.get(key);
  }
  set(key: string, value: V): void {
    this.map.delete(key);
    this.map.set(key, value);
    while (this.map.size > this.limit) this.map.delete(this.map.keys().next().value as string);
  }
  get size(): number {
    return this.map.size;
  }
}

/// A link's `via` attribute as shown: a topic id loses its first two colon-separated parts
/// ("topic:" and the scope); any other text (an address, a variable name) is shown whole.
export function viaText(via: unknown): string | undefined {
  if (typeof via !== 'string' || !via) return undefined;
  const parts = via.split(':');
  return parts[0] === 'topic' && parts.length > 2 ? parts.slice(2).join(':') : via;
}
