// The search palette's items and their scores.
import { attrText } from './graph';
import { t } from './i18n';
import { label, type Model } from './model';
import { resourceKind } from './words';

export interface Item {
  id: string;
  text: string;
  hint: string;
  rank: number;
}

export interface Hit extends Item {
  score: number;
  /// positions of the matched characters in `text`
  marks: number[];
}

const RANKS: Record<string, number> = { unit: 0, resource: 1, topic: 2, repo: 3, package: 4, file: 5 };

/// Every node but the repositories without units, with its shown text, hint and rank.
export function items(m: Model): Item[] {
  const withUnits = new Set(m.repos.map((r) => r.id));
  const list: Item[] = [];
  for (const n of m.graph.nodes) {
    if (n.type === 'repo' && !withUnits.has(n.id)) continue;
    let text = n.type === 'unit' ? label(m, n.id) : n.name;
    let hint = '';
    if (n.type === 'file') {
      text = n.id.split(':').slice(2).join(':');
      const unit = m.fileUnit.get(n.id);
      hint = unit ? label(m, unit) : '';
    } else if (n.type === 'unit') hint = attrText(n.attrs, 'path') ?? '';
    else if (n.type === 'package') hint = n.id.replace(/^pkg:/, '').split(':')[0];
    else if (n.type === 'endpoint') hint = n.parent ? t('exposée par {0}', label(m, n.parent)) : '';
    else if (n.type === 'resource') hint = resourceKind(attrText(n.attrs, 'kind') ?? '');
    list.push({ id: n.id, text, hint, rank: RANKS[n.type] ?? 9 });
  }
  return list;
}

const isWord = (c: string | undefined): boolean => !!c && /[\p{L}\p{N}]/u.test(c);

/// The score of one text for a lower-cased query, with the matched positions; undefined when
/// the query's characters do not all occur in order.
export function score(text: string, query: string): { score: number; marks: number[] } | undefined {
  const low = text.toLowerCase();
  const at = low.indexOf(query);
  if (at >= 0) {
    const before = low[at - 1];
    let s = 1000 - at - 0.1 * low.length;
    if (at === 0 || !isWord(before) || before === '_') s += 200;
    return { score: s, marks: Array.from({ length: query.length }, (_, i) => at + i) };
  }
  const marks: number[] = [];
  let s = 0;
  let from = 0;
  for (const c of query) {
    const i = low.indexOf(c, from);
    if (i < 0) return undefined;
    s += marks.length && marks[marks.length - 1] === i - 1 ? 8 : 1;
    if (i === 0 || !/[\p{L}\p{N}_]/u.test(low[i - 1])) s += 6;
    marks.push(i);
    from = i + 1;
  }
  return { score: s - 0.05 * low.length, marks };
}

/// The palette's list for a query: with an empty query the units, resources and topics in
/// order; otherwise the 60 best scores, best first.
export function search(list: readonly Item[], query: string): Hit[] {
  const q = query.trim().toLowerCase();
  if (!q) {
    return list
      .filter((i) => i.rank <= 2)
      .sort((a, b) => a.rank - b.rank || (a.text < b.text ? -1 : a.text > b.text ? 1 : 0))
      .slice(0, 40)
      .map((i) => ({ ...i, score: 0, marks: [] }));
  }
  const hits: Hit[] = [];
  for (const i of list) {
    const s = score(i.text, q);
    if (s) hits.push({ ...i, score: s.score - 30 * i.rank, marks: s.marks });
  }
  return hits.sort((a, b) => b.score - a.score).slice(0, 60);
}
