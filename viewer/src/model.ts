// The page's model of a map: indexes over the map file, families of look-alike units, shown
// labels, test code, and the boxes and strokes that the map screen draws. Pure functions only:
// no document, no network.
import { attrNum, attrText, type Finding, type GEdge, type GNode, type GraphFile } from './graph';
import { inTestCode } from './evidence';

export interface UnitStats {
  files: number;
  lines: number;
  /// lines per language, each file counting max(lines, 1)
  langs: Map<string, number>;
  /// `depends_on` links to external packages
  packages: number;
}

export interface Model {
  graph: GraphFile;
  byId: Map<string, GNode>;
  children: Map<string, GNode[]>;
  out: Map<string, GEdge[]>;
  inc: Map<string, GEdge[]>;
  units: GNode[];
  /// repositories that hold at least one unit
  repos: GNode[];
  fileUnit: Map<string, string>;
  /// importing unit → imported unit → number of file-to-file imports
  codeOut: Map<string, Map<string, number>>;
  /// imported unit → importing unit → number of file-to-file imports
  codeIn: Map<string, Map<string, number>>;
  /// "importer\u0000imported" → the file links behind the count
  codeFiles: Map<string, GEdge[]>;
  stats: Map<string, UnitStats>;
  families: Map<string, string[]>;
  familyOf: Map<string, string>;
  familyNodes: Map<string, GNode>;
  /// the unit-name prefix that each repository's labels leave out
  prefixes: Map<string, string>;
}

/// View options of the map screen.
export interface ViewOptions {
  code: boolean;
  deps: boolean;
  tests: boolean;
  topics: boolean;
  expanded: ReadonlySet<string>;
  hidden: ReadonlySet<string>;
}

export function defaultOptions(): ViewOptions {
  return { code: true, deps: false, tests: false, topics: false, expanded: new Set(), hidden: new Set() };
}

const LINKED_KINDS = new Set(['calls', 'calls_async', 'uses', 'publishes', 'consumes']);
const NON_CODE_LANGS = new Set([
  'json', 'markdown', 'yaml', 'xml', 'toml', 'text', 'protobuf', 'css', 'html', 'dockerfile', 'shell',
]);

function push<K, V>(m: Map<K, V[]>, k: K, v: V): void {
  const list = m.get(k);
  if (list) list.push(v);
  else m.set(k, [v]);
}

function bump(m: Map<string, Map<string, number>>, a: string, b: string): void {
  let inner = m.get(a);
  if (!inner) m.set(a, (inner = new Map()));
  inner.set(b, (inner.get(b) ?? 0) + 1);
}

export const pairKey = (a: string, b: string): string => `${a}\u0000${b}`;

/// Builds the model of a map file.
export function buildModel(graph: GraphFile): Model {
  const byId = new Map<string, GNode>();
  const children = new Map<string, GNode[]>();
  const out = new Map<string, GEdge[]>();
  const inc = new Map<string, GEdge[]>();
  for (const n of graph.nodes) {
    byId.set(n.id, n);
    if (n.parent) push(children, n.parent, n);
  }
  for (const e of graph.edges) {
    push(out, e.source, e);
    push(inc, e.target, e);
  }
  const units = graph.nodes.filter((n) => n.type === 'unit');
  const repoIds = new Set(units.map((u) => u.parent).filter((p): p is string => !!p));
  const repos = graph.nodes.filter((n) => n.type === 'repo' && repoIds.has(n.id));

  const fileUnit = new Map<string, string>();
  const stats = new Map<string, UnitStats>();
  for (const u of units) {
    const s: UnitStats = { files: 0, lines: 0, langs: new Map(), packages: 0 };
    for (const c of children.get(u.id) ?? []) {
      if (c.type !== 'file') continue;
      fileUnit.set(c.id, u.id);
      const lines = attrNum(c.attrs, 'lines') ?? 0;
      s.files += 1;
      s.lines += lines;
      const language = attrText(c.attrs, 'language');
      if (language) s.langs.set(language, (s.langs.get(language) ?? 0) + Math.max(lines, 1));
    }
    for (const e of out.get(u.id) ?? []) {
      if (e.type === 'depends_on' && e.target.startsWith('pkg:')) s.packages += 1;
    }
    stats.set(u.id, s);
  }

  const codeOut = new Map<string, Map<string, number>>();
  const codeIn = new Map<string, Map<string, number>>();
  const codeFiles = new Map<string, GEdge[]>();
  for (const e of graph.edges) {
    if (e.type !== 'imports') continue;
    const a = fileUnit.get(e.source);
    const b = fileUnit.get(e.target);
    if (!a || !b || a === b) continue;
    bump(codeOut, a, b);
    bump(codeIn, b, a);
    push(codeFiles, pairKey(a, b), e);
  }

  const model: Model = {
    graph, byId, children, out, inc, units, repos, fileUnit, codeOut, codeIn, codeFiles, stats,
    families: new Map(), familyOf: new Map(), familyNodes: new Map(), prefixes: new Map(),
  };
  findFamilies(model);
  findPrefixes(model);
  return model;
}

/// The folder of a unit for grouping: the text before the last "/" of its path; none for an
/// empty path, "." or a path without "/".
function groupFolder(u: GNode): string | undefined {
  const path = attrText(u.attrs, 'path') ?? '';
  const cut = path.lastIndexOf('/');
  if (path === '' || path === '.' || cut < 0) return undefined;
  return path.slice(0, cut);
}

/// True when the unit or one of its files has a link of a kind that a family would hide.
function hasRuntimeLink(m: Model, unit: string): boolean {
  const ids = [unit, ...(m.children.get(unit) ?? []).filter((c) => c.type === 'file').map((c) => c.id)];
  return ids.some((id) =>
    [...(m.out.get(id) ?? []), ...(m.inc.get(id) ?? [])].some((e) => LINKED_KINDS.has(e.type)));
}

function findFamilies(m: Model): void {
  const groups = new Map<string, { repo: string; folder: string; members: string[] }>();
  for (const u of m.units) {
    const folder = groupFolder(u);
    if (folder === undefined || !u.parent) continue;
    const key = pairKey(u.parent, folder);
    const g = groups.get(key);
    if (g) g.members.push(u.id);
    else groups.set(key, { repo: u.parent, folder, members: [u.id] });
  }
  for (const { repo, folder, members } of groups.values()) {
    if (members.length < 6) continue;
    if (members.some((id) => hasRuntimeLink(m, id))) continue;
    const inGroup = new Set(members);
    const quiet = members.filter((id) => {
      const importers = [...(m.codeIn.get(id)?.keys() ?? [])].filter((x) => !inGroup.has(x));
      return importers.length <= 2;
    }).length;
    if (quiet < 0.8 * members.length) continue;
    let inner = 0;
    for (const id of members) {
      for (const target of m.codeOut.get(id)?.keys() ?? []) if (inGroup.has(target)) inner += 1;
    }
    if (inner > members.length / 2) continue;
    const id = `family:${repo.replace(/^repo:/, '')}:${folder}`;
    m.families.set(id, members);
    for (const u of members) m.familyOf.set(u, id);
    const name = folder.slice(folder.lastIndexOf('/') + 1);
    m.familyNodes.set(id, { id, type: 'family', name, parent: repo, attrs: { path: folder, members: members.length } });
  }
}

/// A unit's label before any repository prefix is cut.
export function fullLabel(u: GNode): string {
  const name = u.name;
  if (name.includes('/')) {
    const path = attrText(u.attrs, 'path') ?? '';
    const from = path === '' || path === '.' ? name : path;
    return from.slice(from.lastIndexOf('/') + 1);
  }
  if (name.includes(':')) return name.slice(name.lastIndexOf(':') + 1);
  return name;
}

function commonPrefix(texts: string[]): string {
  if (!texts.length) return '';
  let p = texts[0];
  for (const t of texts.slice(1)) {
    let i = 0;
    while (i < p.length && i < t.length && p[i] === t[i]) i++;
    p = p.slice(0, i);
  }
  return p;
}

function findPrefixes(m: Model): void {
  const byRepo = new Map<string, string[]>();
  for (const u of m.units) if (u.parent) push(byRepo, u.parent, fullLabel(u));
  for (const [repo, labels] of byRepo) {
    if (labels.length < 3) continue;
    const lcp = commonPrefix(labels);
    const cut = Math.max(lcp.lastIndexOf('-'), lcp.lastIndexOf('.'), lcp.lastIndexOf('_'));
    if (cut >= 3) m.prefixes.set(repo, lcp.slice(0, cut + 1));
  }
}

/// The label of any id: units without their repository's prefix, families as "name/*", other
/// nodes by name, and an id missing from the model by its parts after the second ":".
export function label(m: Model, id: string): string {
  const fam = m.familyNodes.get(id);
  if (fam) return `${fam.name}/*`;
  const n = m.byId.get(id);
  if (!n) {
    const parts = id.split(':');
    return parts.length > 2 ? parts.slice(2).join(':') : id;
  }
  if (n.type !== 'unit') return n.name;
  const full = fullLabel(n);
  const prefix = n.parent ? m.prefixes.get(n.parent) : undefined;
  if (prefix && full.startsWith(prefix) && full.length > prefix.length) return full.slice(prefix.length);
  return full;
}

/// A name shortened to at most `max` characters for a box: a dotted name keeps its last
/// segments behind a leading "…"; any other text keeps its start and its end around a "…".
export function shorten(text: string, max: number): string {
  if (text.length <= max) return text;
  const middle = (): string => {
    const head = Math.ceil(0.55 * (max - 1));
    const tail = Math.max(0, max - 1 - head);
    return `${text.slice(0, head)}…${tail ? text.slice(text.length - tail) : ''}`;
  };
  const segs = text.split('.');
  if (segs.length < 2 || segs.some((s) => s === '' || /[\s/]/.test(s))) return middle();
  const last = segs[segs.length - 1];
  let k = last.length <= 6 && segs.length > 2 ? 2 : 1;
  const tailOf = (n: number): string => `…${segs.slice(segs.length - n).join('.')}`;
  if (tailOf(k).length > max) return middle();
  while (k + 1 < segs.length && tailOf(k + 1).length <= max) k++;
  return tailOf(k);
}

/// The main language of a unit: the one with the most lines among the programming languages,
/// else among the others; undefined when no file has a language.
export function mainLanguage(s: UnitStats | undefined): string | undefined {
  if (!s) return undefined;
  let best: [string, number] | undefined;
  let bestOther: [string, number] | undefined;
  for (const [lang, lines] of s.langs) {
    if (NON_CODE_LANGS.has(lang)) {
      if (!bestOther || lines > bestOther[1]) bestOther = [lang, lines];
    } else if (!best || lines > best[1]) best = [lang, lines];
  }
  return (best ?? bestOther)?.[0];
}

const TEST_SEGMENT = /(^|\/)(test|tests|__tests__|e2e|spec|specs)(\/|$)/;
const TEST_SUFFIX = /\.(tests|unittests|functionaltests)$/;

/// True when a unit's path marks it as test code.
export function isTestPath(path: string): boolean {
  const p = path.toLowerCase();
  return TEST_SEGMENT.test(p) || TEST_SUFFIX.test(p);
}

export function isTestUnit(u: GNode | undefined): boolean {
  return !!u && u.type === 'unit' && isTestPath(attrText(u.attrs, 'path') ?? '');
}

/// The nearest ancestor of type unit of an id (the node itself when it is a unit).
export function unitOf(m: Model, id: string): string | undefined {
  let n = m.byId.get(id);
  for (let guard = 0; n && guard < 64; guard++) {
    if (n.type === 'unit') return n.id;
    n = n.parent ? m.byId.get(n.parent) : undefined;
  }
  return undefined;
}

/// True when a finding lies in test code: its unit is test code, or its file sits in a test
/// folder or is named as a test, a spec or a story.
export function isTestFinding(m: Model, f: Finding): boolean {
  const unit = unitOf(m, f.subject);
  if (unit && isTestUnit(m.byId.get(unit))) return true;
  return inTestCode(f.evidence?.path ?? '');
}

/// The findings outside test code.
export function productFindings(m: Model): Finding[] {
  return (m.graph.findings ?? []).filter((f) => !isTestFinding(m, f));
}

/// "999+" above 999, else the number itself.
export function countBadge(n: number): string {
  return n > 999 ? '999+' : String(n);
}

// ---- boxes and strokes ----

export interface Stroke {
  id: string;
  type: string;
  source: string;
  target: string;
  links: GEdge[];
}

export interface Scene {
  boxes: string[];
  strokes: Stroke[];
  /// code links towards a shared foundation: laid out, not drawn
  hiddenCode: Stroke[];
  foundations: string[];
  codeStrokes: number;
}

/// The box that stands for a unit under the options: its family while folded.
export function boxOfUnit(m: Model, unit: string, o: ViewOptions): string {
  const fam = m.familyOf.get(unit);
  return fam && !o.expanded.has(fam) ? fam : unit;
}

/// The box an end of a link belongs to: a file counts as its unit, a unit as its box.
function endBox(m: Model, id: string, o: ViewOptions): string {
  const unit = m.fileUnit.get(id) ?? (m.byId.get(id)?.type === 'unit' ? id : undefined);
  return unit ? boxOfUnit(m, unit, o) : id;
}

/// The units that take part in the map under the options.
export function shownUnits(m: Model, o: ViewOptions): GNode[] {
  return m.units.filter((u) => !o.hidden.has(u.id) && (o.tests || !isTestUnit(u)));
}

const STROKE_ORDER = ['calls', 'calls_async', 'uses', 'publishes', 'consumes', 'depends_on'];

function groupLinks(list: { source: string; target: string; link: GEdge }[], fixedType?: string): Stroke[] {
  const groups = new Map<string, { source: string; target: string; links: GEdge[] }>();
  for (const { source, target, link } of list) {
    const key = pairKey(source, target);
    const g = groups.get(key);
    if (g) g.links.push(link);
    else groups.set(key, { source, target, links: [link] });
  }
  return [...groups.values()].map((g) => {
    const type = fixedType ?? STROKE_ORDER.find((t) => g.links.some((l) => l.type === t)) ?? g.links[0].type;
    return { id: `${type}|${g.source}→${g.target}`, type, ...g };
  });
}

/// The boxes and strokes of the map under the options.
export function scene(m: Model, o: ViewOptions): Scene {
  const boxes = new Set<string>();
  const unitBoxes = new Set<string>();
  for (const u of shownUnits(m, o)) unitBoxes.add(boxOfUnit(m, u.id, o));
  for (const b of unitBoxes) boxes.add(b);
  // Resources and (when shown) topics joined by a link to a shown unit.
  for (const e of m.graph.edges) {
    if (e.type === 'imports' || e.type === 'deploys') continue;
    const s = endBox(m, e.source, o);
    const t = endBox(m, e.target, o);
    for (const [here, there] of [[s, t], [t, s]]) {
      if (!unitBoxes.has(here)) continue;
      const n = m.byId.get(there);
      if (n?.type === 'resource' || (o.topics && n?.type === 'topic')) boxes.add(there);
    }
  }
  const kept: { source: string; target: string; link: GEdge }[] = [];
  for (const e of m.graph.edges) {
    if (e.type === 'imports' || e.type === 'deploys') continue;
    if (e.type === 'depends_on' && !o.deps) continue;
    if (e.type === 'calls_async' && o.topics) continue;
    if ((e.type === 'publishes' || e.type === 'consumes') && !o.topics) continue;
    const s = endBox(m, e.source, o);
    const t = endBox(m, e.target, o);
    if (s === t || !boxes.has(s) || !boxes.has(t)) continue;
    kept.push({ source: s, target: t, link: e });
  }
  const strokes = groupLinks(kept);
  let hiddenCode: Stroke[] = [];
  let foundations: string[] = [];
  let codeStrokes = 0;
  if (o.code) {
    const code: { source: string; target: string; link: GEdge }[] = [];
    for (const [key, links] of m.codeFiles) {
      const [a, b] = key.split('\u0000');
      const s = boxOfUnit(m, a, o);
      const t = boxOfUnit(m, b, o);
      if (s === t || !boxes.has(s) || !boxes.has(t)) continue;
      for (const link of links) code.push({ source: s, target: t, link });
    }
    const codeGroups = groupLinks(code, 'imports');
    const taking = new Set<string>();
    const importers = new Map<string, Set<string>>();
    for (const g of codeGroups) {
      taking.add(g.source);
      taking.add(g.target);
      let set = importers.get(g.target);
      if (!set) importers.set(g.target, (set = new Set()));
      set.add(g.source);
    }
    const threshold = Math.max(6, Math.ceil(0.25 * taking.size));
    foundations = [...importers].filter(([, s]) => s.size >= threshold).map(([id]) => id).sort();
    const isFoundation = new Set(foundations);
    hiddenCode = codeGroups.filter((g) => isFoundation.has(g.target));
    const drawn = codeGroups.filter((g) => !isFoundation.has(g.target));
    codeStrokes = drawn.length;
    strokes.push(...drawn);
  }
  return { boxes: [...boxes], strokes, hiddenCode, foundations, codeStrokes };
}

/// The key that decides whether the layout must be computed again.
export function layoutKey(s: Scene): string {
  const ids = (list: Stroke[]): string[] => list.map((x) => x.id).sort();
  return JSON.stringify([[...s.boxes].sort(), ids(s.strokes), [...s.foundations].sort(), ids(s.hiddenCode)]);
}

/// Units that no link joins to `unit` or to a member of its family: what focusing hides.
export function unitsAwayFrom(m: Model, unit: string): string[] {
  const fam = m.familyOf.get(unit);
  const core = new Set(fam ? m.families.get(fam) ?? [unit] : [unit]);
  const near = new Set<string>(core);
  const touch = (id: string): string | undefined => m.fileUnit.get(id) ?? (m.byId.get(id)?.type === 'unit' ? id : undefined);
  for (const e of m.graph.edges) {
    const s = touch(e.source);
    const t = touch(e.target);
    if (s && t && s !== t) {
      if (core.has(s)) near.add(t);
      if (core.has(t)) near.add(s);
    }
  }
  return m.units.filter((u) => !near.has(u.id)).map((u) => u.id);
}

/// The counts of the map screen's summary line.
export interface Summary {
  repos: number;
  units: number;
  files: number;
  unitCalls: number;
  routeCalls: number;
  async: number;
  uses: number;
  imports: number;
  packages: number;
}

/// True for a call made from code to a route that a unit serves.
export function isClientCall(m: Model, e: GEdge): boolean {
  return e.type === 'calls' && m.byId.get(e.target)?.type === 'endpoint';
}

export function summary(m: Model): Summary {
  const s: Summary = { repos: m.repos.length, units: m.units.length, files: m.fileUnit.size, unitCalls: 0, routeCalls: 0, async: 0, uses: 0, imports: 0, packages: 0 };
  for (const e of m.graph.edges) {
    if (e.type === 'calls') {
      if (isClientCall(m, e)) s.routeCalls++;
      else s.unitCalls++;
    } else if (e.type === 'calls_async') s.async++;
    else if (e.type === 'uses') s.uses++;
    else if (e.type === 'imports') s.imports++;
  }
  s.packages = m.graph.nodes.filter((n) => n.type === 'package').length;
  return s;
}

/// The box that stands for any element on the map under the options: a file or an interface
/// counts as its unit, a unit as its box; other elements are their own box.
export function boxFor(m: Model, id: string, o: ViewOptions): string {
  const n = m.byId.get(id);
  const unit = n?.type === 'unit' ? id : n?.type === 'file' || n?.type === 'endpoint' ? unitOf(m, id) : undefined;
  return unit ? boxOfUnit(m, unit, o) : id;
}
