// The side panel: what links the selected element to the rest of the target, with the rule,
// the confidence and the evidence lines of each link.
import { app, report, type Selection } from './app';
import { fill, h, type Child } from './dom';
import { attrList, attrNum, attrText, type Evidence, type GEdge, type GNode } from './graph';
import { dedent, evidenceShown, exampleLink, BoundedCache, viaText } from './evidence';
import { num, t, tp } from './i18n';
import { isClientCall, label, unitOf, type Model, type Stroke } from './model';
import { kindLabel, resourceKind, ruleLine, verb } from './words';

export interface PanelHooks {
  navigate(id: string): void;
  stroke(id: string): Stroke | undefined;
  toggleFamily(id: string): void;
  close(): void;
}

interface Excerpt {
  start: number;
  lines: string[];
}

const excerpts = new BoundedCache<Excerpt | null>(300);

/// A source excerpt around an evidence line, from the cache or the server; null when the
/// server has none.
export async function excerpt(e: Evidence, context: number): Promise<Excerpt | null> {
  const key = [e.repo, e.path, e.line, e.hash, context].join('\u0000');
  const hit = excerpts.get(key);
  if (hit !== undefined) return hit;
  let value: Excerpt | null = null;
  try {
    const r = await app.api.json<Excerpt | null>('api/source', { repo: e.repo, path: e.path, line: e.line, context, hash: e.hash });
    value = r && Array.isArray(r.lines) ? r : null;
  } catch {
    value = null;
  }
  excerpts.set(key, value);
  return value;
}

/// Draws an excerpt with the evidence line highlighted.
export function excerptView(ex: Excerpt | null, line: number): HTMLElement {
  if (!ex) return h('div', { class: 'excerpt muted' }, t('extrait indisponible'));
  const lines = dedent(ex.lines);
  return h('pre', { class: 'excerpt' }, lines.map((l, i) => {
    const n = ex.start + i;
    return h('div', { class: n === line ? 'ex-line hit' : 'ex-line' }, h('span', { class: 'ex-num' }, String(n)), l || ' ');
  }));
}

function evidenceRow(e: Evidence): HTMLElement {
  const body = h('div', { class: 'ev-body' });
  let loaded = false;
  const row = h('details', { class: 'evidence', on: { toggle: () => {
    if (!row.open || loaded) return;
    loaded = true;
    fill(body, h('div', { class: 'muted' }, '…'));
    void excerpt(e, 3).then((ex) => fill(body, excerptView(ex, e.line)));
  } } },
    h('summary', null,
      h('span', { class: 'ev-place' }, `${e.repo.replace(/^repo:/, '')} · ${e.path}:${e.line}:${e.column}`),
      app.served ? h('button', { class: 'link-button', title: t("Ouvrir dans l'éditeur"), on: { click: (ev: Event) => {
        ev.preventDefault();
        app.api.post('api/open', { repo: e.repo, path: e.path, line: e.line, column: e.column }).catch(report);
      } } }, t('Ouvrir')) : null),
    body);
  return row;
}

/// The rule line and the evidence of one map link.
function linkProof(e: GEdge, skipLast = false): Child[] {
  const evidence = skipLast && e.evidence.length > 1 ? e.evidence.slice(0, -1) : e.evidence;
  const { shown, more } = evidenceShown(evidence, attrText(e.attrs, 'route_at'));
  return [
    h('div', { class: 'rule-line' }, ruleLine(e.rule, e.confidence)),
    shown.map(evidenceRow),
    more ? h('div', { class: 'muted' }, tp('+ {0} autre|+ {0} autres', more)) : null,
  ];
}

function nodeLink(m: Model, id: string, hooks: PanelHooks, text?: string): HTMLElement {
  const n = m.byId.get(id);
  const shown = text ?? (n?.type === 'file' ? n.id.split(':').slice(2).join(':') : label(m, id));
  return h('a', { href: '#', class: 'node-link', 'data-id': id, on: { click: (ev: Event) => { ev.preventDefault(); hooks.navigate(id); } } }, shown);
}

function section(title: string, ...children: Child[]): HTMLElement {
  return h('section', { class: 'panel-section' }, h('h3', null, title), children);
}

/// One row of a link section: the other end and the label the links go by, with every map link
/// between them (several rules may find the same link, each with its own evidence).
export interface LinkRow {
  other: string;
  via?: string;
  edges: GEdge[];
}

/// The number of distinct places that prove the links of a row.
export function placeCount(edges: readonly GEdge[]): number {
  return new Set(edges.flatMap((e) => e.evidence.map((v) => `${v.repo}\u0000${v.path}\u0000${v.line}\u0000${v.column}`))).size;
}

function linkRow(m: Model, row: LinkRow, hooks: PanelHooks): HTMLElement {
  return h('details', { class: 'link-row' },
    h('summary', null, nodeLink(m, row.other, hooks), row.via ? h('span', { class: 'via' }, ` · ${row.via}`) : null,
      h('span', { class: 'count' }, String(placeCount(row.edges)))),
    row.edges.map((e) => h('div', { class: 'link-proof' }, linkProof(e))));
}

/// Links grouped by other end and label, in the order of their first link.
function rowsOf(edges: readonly GEdge[], end: (e: GEdge) => string): LinkRow[] {
  const rows = new Map<string, LinkRow>();
  for (const e of edges) {
    const other = end(e);
    const via = viaText(e.attrs?.via);
    const key = `${other}\u0000${via ?? ''}`;
    const row = rows.get(key);
    if (row) row.edges.push(e);
    else rows.set(key, { other, via, edges: [e] });
  }
  return [...rows.values()];
}

const OUT_SECTIONS: [string, string][] = [
  ['calls', 'Appelle'], ['calls_async', 'Envoie des messages à'], ['uses', 'Utilise'], ['publishes', 'Publie'],
  ['consumes', 'Consomme'], ['depends_on', 'Dépend de (unités de la cible)'],
];
const IN_SECTIONS: [string, string][] = [
  ['calls', 'Appelée par'], ['calls_async', 'Reçoit des messages de'], ['uses', 'Utilisée par'], ['publishes', 'Publié par'],
  ['consumes', 'Consommé par'], ['depends_on', 'Utilisée par (dépendance déclarée)'],
];

/// The link sections of a node, in their fixed order; only sections with rows.
export function linkSections(m: Model, n: GNode): { title: string; rows: LinkRow[] }[] {
  const out = m.out.get(n.id) ?? [];
  const inc = m.inc.get(n.id) ?? [];
  const unit = n.type === 'unit';
  const list: { title: string; rows: LinkRow[] }[] = [];
  const add = (title: string, edges: GEdge[], end: (e: GEdge) => string): void => {
    if (edges.length) list.push({ title, rows: rowsOf(edges, end) });
  };
  const target = (e: GEdge): string => e.target;
  const source = (e: GEdge): string => e.source;
  for (const [type, title] of OUT_SECTIONS) {
    add(title, out.filter((e) => e.type === type && !(unit && isClientCall(m, e)) && !(type === 'depends_on' && e.target.startsWith('pkg:'))), target);
  }
  for (const [type, title] of IN_SECTIONS) add(title, inc.filter((e) => e.type === type), source);
  add('Construit ou déployé par', inc.filter((e) => e.type === 'deploys'), source);
  add('Construit ou déploie', out.filter((e) => e.type === 'deploys'), target);
  add('Importe', out.filter((e) => e.type === 'imports'), target);
  add('Importé par', inc.filter((e) => e.type === 'imports'), source);
  return list;
}

/// A route's verb and path from an interface's name; "*" reads ANY.
export function splitRoute(name: string): { verb: string; path: string } {
  const i = name.indexOf(' ');
  if (i < 0) return { verb: '', path: name };
  const v = name.slice(0, i);
  return { verb: v === '*' ? 'ANY' : v, path: name.slice(i + 1) };
}

/// The client calls made from the files of some units, sorted by target then source.
export function clientCalls(m: Model, units: ReadonlySet<string>, servedBy?: string): GEdge[] {
  const calls = m.graph.edges.filter((e) => {
    if (!isClientCall(m, e)) return false;
    const from = m.fileUnit.get(e.source) ?? (units.has(e.source) ? e.source : undefined);
    if (!from || !units.has(from)) return false;
    return servedBy === undefined || m.byId.get(e.target)?.parent === servedBy;
  });
  return calls.sort((a, b) => (a.target < b.target ? -1 : a.target > b.target ? 1 : a.source < b.source ? -1 : a.source > b.source ? 1 : 0));
}

function clientCallRow(m: Model, e: GEdge, hooks: PanelHooks): HTMLElement {
  const ep = m.byId.get(e.target);
  const { verb: v, path } = splitRoute(ep?.name ?? e.target);
  const file = m.byId.get(e.source);
  const server = ep?.parent;
  const gateway = attrText(e.attrs, 'gateway');
  const request = attrText(e.attrs, 'request');
  const count = gateway ? Math.max(0, e.evidence.length - 1) : e.evidence.length;
  return h('details', { class: 'link-row call-row' },
    h('summary', null,
      v ? h('span', { class: 'verb' }, v) : null, ' ', h('span', { class: 'route' }, path), ' ',
      h('span', { class: 'muted' }, file?.name ?? e.source, ' → '), server ? nodeLink(m, server, hooks) : null,
      gateway ? h('span', { class: 'via' }, ` ${t('via')} ${label(m, gateway)} ${request ? request.replace(/^\S+\s+/, '') : ''}`) : null,
      h('span', { class: 'count' }, String(count))),
    linkProof(e, !!gateway));
}

export function languageBar(langs: Map<string, number>): HTMLElement | null {
  const total = [...langs.values()].reduce((a, b) => a + b, 0);
  if (!total) return null;
  const top = [...langs].sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : 1)).slice(0, 6);
  return h('div', { class: 'lang-bar-wrap' },
    h('div', { class: 'lang-bar' }, top.map(([l, n], i) => h('span', { class: `lang lang-${i}`, style: `width:${((100 * n) / total).toFixed(1)}%`, title: l }))),
    h('div', { class: 'lang-legend' }, top.map(([l, n], i) => h('span', { class: `lang-key lang-${i}` }, `${l} ${Math.round((100 * n) / total)} %`))));
}

interface Card {
  unit: string;
  role?: string;
  role_basis?: string[];
  lines?: number;
  language?: string;
  tested?: boolean;
}

function unitCard(m: Model, n: GNode): Child {
  const ins = app.insights as { cards?: Card[]; risks?: { title: string; subjects?: string[]; severity?: string }[] } | undefined;
  const card = ins?.cards?.find((c) => c.unit === n.id);
  if (!card) return null;
  const risks = (ins?.risks ?? []).filter((r) => r.subjects?.includes(n.id));
  return h('section', { class: 'panel-section card' },
    card.role ? h('div', { class: 'role' }, card.role) : null,
    card.role_basis?.length ? h('div', { class: 'muted' }, card.role_basis.join(' · ')) : null,
    h('div', null, [card.lines !== undefined ? tp('{0} ligne|{0} lignes', card.lines) : null, card.language].filter(Boolean).join(' · ')),
    card.tested === false ? h('div', { class: 'warn' }, t('aucun test repéré')) : null,
    risks.length ? h('div', { class: 'chips' }, risks.map((r) => h('span', { class: `chip sev-${r.severity ?? 'moyenne'}` }, r.title))) : null);
}

function unitSections(m: Model, n: GNode, hooks: PanelHooks): Child[] {
  const st = m.stats.get(n.id);
  const eco = attrList(n.attrs, 'ecosystems');
  const out: Child[] = [unitCard(m, n)];
  out.push(section(t('Résumé'),
    st ? languageBar(st.langs) : null,
    h('dl', { class: 'facts' },
      h('dt', null, t('Fichiers')), h('dd', null, num(st?.files ?? 0)),
      h('dt', null, t('Lignes')), h('dd', null, num(st?.lines ?? 0)),
      eco.length ? [h('dt', null, t('Écosystèmes')), h('dd', null, eco.join(', '))] : null,
      h('dt', null, t('Conteneur')), h('dd', null, n.attrs?.containerized === true ? t('oui (Dockerfile)') : t('non')))));
  const endpoints = (m.children.get(n.id) ?? []).filter((c) => c.type === 'endpoint');
  if (endpoints.length) {
    out.push(section(t('Interfaces exposées'), h('ul', { class: 'rows' }, endpoints.map((ep) => {
      const { verb: v, path } = splitRoute(ep.name);
      const callers = [...new Set((m.inc.get(ep.id) ?? []).filter((e) => e.type === 'calls').map((e) => unitOf(m, e.source) ?? e.source))];
      return h('li', null, v ? h('span', { class: 'verb' }, v) : null, ' ', nodeLink(m, ep.id, hooks, path),
        callers.length ? h('span', { class: 'muted' }, ' · ', t('appelée par {0}', callers.map((c) => label(m, c)).join(', '))) : null);
    }))));
  }
  const calls = clientCalls(m, new Set([n.id]));
  if (calls.length) out.push(section(t('Appelle ces interfaces'), calls.map((e) => clientCallRow(m, e, hooks))));
  const codeList = (map: Map<string, number> | undefined, title: string): void => {
    const list = [...(map ?? [])].sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : 1));
    if (!list.length) return;
    out.push(section(title, h('ul', { class: 'rows' }, list.slice(0, 30).map(([id, count]) =>
      h('li', null, nodeLink(m, id, hooks), h('span', { class: 'count' }, String(count))))),
      list.length > 30 ? h('div', { class: 'muted' }, tp('+ {0} autre|+ {0} autres', list.length - 30)) : null));
  };
  codeList(m.codeIn.get(n.id), t('Son code est importé par'));
  codeList(m.codeOut.get(n.id), t('Importe du code de'));
  return out;
}

function unitTail(m: Model, n: GNode, hooks: PanelHooks): Child[] {
  const out: Child[] = [];
  const flows = m.graph.edges.filter((e) => e.attrs?.flow !== undefined && m.fileUnit.get(e.source) === n.id);
  if (flows.length) {
    out.push(section(t('Flux externes depuis son code'), flows.map((e) =>
      h('details', { class: 'link-row' },
        h('summary', null, h('span', { class: 'verb' }, verb(e.type)), ' ', nodeLink(m, e.target, hooks),
          h('span', { class: 'muted' }, ` · ${m.byId.get(e.source)?.name ?? ''}`), h('span', { class: 'count' }, String(e.evidence.length))),
        linkProof(e)))));
  }
  const deps = (m.out.get(n.id) ?? []).filter((e) => e.type === 'depends_on' && e.target.startsWith('pkg:'));
  if (deps.length) {
    const groups = new Map<string, GEdge[]>();
    for (const e of deps) {
      const eco = e.target.slice(4).split(':')[0];
      const g = groups.get(eco);
      if (g) g.push(e);
      else groups.set(eco, [e]);
    }
    const only = groups.size === 1;
    out.push(section(t('Paquets externes'), [...groups].sort().map(([eco, list]) =>
      h('details', { class: 'pkg-group', open: only }, h('summary', null, eco, h('span', { class: 'count' }, String(list.length))),
        h('ul', { class: 'rows' }, list.sort((a, b) => (a.target < b.target ? -1 : 1)).map((e) => {
          const unused = e.attrs?.unused !== undefined;
          const importedBy = attrNum(e.attrs, 'imported_by');
          const tip = [attrText(e.attrs, 'spec'), attrText(e.attrs, 'scope'),
            unused ? t('jamais importé') : importedBy !== undefined ? tp('importé par {0} fichier|importé par {0} fichiers', importedBy) : undefined].filter(Boolean).join(' · ');
          return h('li', { class: unused ? 'unused' : undefined, title: tip }, nodeLink(m, e.target, hooks, m.byId.get(e.target)?.name ?? e.target),
            unused ? h('span', { class: 'tag' }, t('inutilisé')) : null);
        }))))));
  }
  return out;
}

function head(m: Model, id: string, hooks: PanelHooks): HTMLElement {
  const fam = m.familyNodes.get(id);
  const n = fam ?? m.byId.get(id);
  const type = n?.type ?? '';
  const lbl = label(m, id);
  const path = attrText(n?.attrs, 'path');
  const where = path !== undefined ? (path === '.' ? t('racine du repo') : path)
    : type === 'resource' ? resourceKind(attrText(n?.attrs, 'kind') ?? '') : id;
  const actions: Child[] = [];
  if (type === 'unit') actions.push(h('a', { class: 'button', href: `#/unit/${encodeURIComponent(id)}` }, t("Explorer l'unité")));
  if (type === 'family') actions.push(h('button', { on: { click: () => hooks.toggleFamily(id) } }, t('Déplier / replier sur la carte')));
  if (['unit', 'resource', 'topic', 'endpoint', 'package', 'file'].includes(type) && app.pages.has('impact')) {
    actions.push(h('a', { class: 'button', href: `#/impact/${encodeURIComponent(id)}` }, t('Impact')));
  }
  return h('header', { class: 'panel-head' },
    h('div', { class: 'kind' }, kindLabel(type)),
    h('h2', null, lbl),
    h('div', { class: 'where muted' }, n && n.name !== lbl ? `${n.name} · ` : '', where),
    actions.length ? h('div', { class: 'actions' }, actions) : null,
    h('button', { class: 'close', title: t('Fermer'), on: { click: () => hooks.close() } }, '×'));
}

/// Draws the panel of a node.
export function nodePanel(root: HTMLElement, id: string, hooks: PanelHooks): void {
  const m = app.model;
  if (!m) return;
  const fam = m.familyNodes.get(id);
  const n = m.byId.get(id);
  const body: Child[] = [head(m, id, hooks)];
  if (fam) {
    const members = [...(m.families.get(id) ?? [])].sort((a, b) => label(m, a).localeCompare(label(m, b)));
    body.push(section(t('Unités repliées'), h('ul', { class: 'rows' }, members.map((u) =>
      h('li', null, nodeLink(m, u, hooks), h('span', { class: 'count' }, tp('{0} fichier|{0} fichiers', m.stats.get(u)?.files ?? 0)))))));
    fill(root, body);
    return;
  }
  if (!n) {
    fill(root, body);
    return;
  }
  if (n.type === 'unit') body.push(...unitSections(m, n, hooks));
  if (n.type === 'file') {
    body.push(section(t('Fichier'), h('dl', { class: 'facts' },
      h('dt', null, t('Langage')), h('dd', null, attrText(n.attrs, 'language') ?? '—'),
      h('dt', null, t('Lignes')), h('dd', null, num(attrNum(n.attrs, 'lines') ?? 0)),
      h('dt', null, t('Chemin')), h('dd', null, n.id.split(':').slice(2).join(':')))),
      n.attrs?.orphan !== undefined ? h('div', { class: 'warn' }, t('Probablement inutilisé : rien ne cite ce fichier.')) : null);
  }
  const sections = linkSections(m, n);
  for (const sct of sections) body.push(section(t(sct.title), sct.rows.map((r) => linkRow(m, r, hooks))));
  if (n.type === 'unit') body.push(...unitTail(m, n, hooks));
  else if (!sections.length) body.push(h('p', { class: 'muted empty' }, t('Aucun lien.')));
  fill(root, body);
}

/// Draws the panel of a drawn link: the map links it stands for, and for a call link the
/// routes called between its ends.
export function strokePanel(root: HTMLElement, stroke: Stroke, hooks: PanelHooks): void {
  const m = app.model;
  if (!m) return;
  if (stroke.type === 'imports') {
    codePanel(root, m, stroke, hooks);
    return;
  }
  const verbs = [...new Set(stroke.links.map((l) => verb(l.type)))];
  const body: Child[] = [
    h('header', { class: 'panel-head' },
      h('div', { class: 'kind' }, t('Lien')),
      h('h2', null, label(m, stroke.source), ' → ', label(m, stroke.target)),
      h('div', { class: 'where muted' }, verbs.join(', ')),
      h('button', { class: 'close', title: t('Fermer'), on: { click: () => hooks.close() } }, '×')),
  ];
  if (stroke.type === 'calls') {
    const from = new Set(m.families.get(stroke.source) ?? [stroke.source]);
    for (const u of [...from]) {
      for (const e of m.out.get(u) ?? []) if (e.type === 'depends_on' && m.byId.get(e.target)?.type === 'unit') from.add(e.target);
    }
    const targets = new Set(m.families.get(stroke.target) ?? [stroke.target]);
    const calls = [...targets].flatMap((tg) => clientCalls(m, from, tg));
    if (calls.length) body.push(section(t('Routes et méthodes appelées'), calls.map((e) => clientCallRow(m, e, hooks))));
  }
  for (const l of stroke.links) {
    body.push(h('section', { class: 'panel-section' },
      h('h3', null, verb(l.type), h('span', { class: 'muted' }, ` · ${tp('{0} endroit|{0} endroits', l.evidence.length)}`)),
      linkProof(l)));
  }
  fill(root, body);
}

function codePanel(root: HTMLElement, m: Model, stroke: Stroke, hooks: PanelHooks): void {
  const links = stroke.links;
  const byFile = new Map<string, Set<string>>();
  for (const l of links) {
    let set = byFile.get(l.source);
    if (!set) byFile.set(l.source, (set = new Set()));
    set.add(l.target);
  }
  const files = [...byFile].sort((a, b) => b[1].size - a[1].size || (a[0] < b[0] ? -1 : 1));
  const example = exampleLink(links);
  fill(root,
    h('header', { class: 'panel-head' },
      h('div', { class: 'kind' }, t('Imports de code')),
      h('h2', null, label(m, stroke.source), ' → ', label(m, stroke.target)),
      h('div', { class: 'where muted' }, tp('{0} import de fichier à fichier|{0} imports de fichier à fichier', links.length)),
      h('button', { class: 'close', title: t('Fermer'), on: { click: () => hooks.close() } }, '×')),
    example ? section(t('Exemple'), h('div', null, nodeLink(m, example.source, hooks), ' → ', nodeLink(m, example.target, hooks)), linkProof(example)) : null,
    section(t('Fichiers qui importent'), h('ul', { class: 'rows' }, files.slice(0, 40).map(([f, set]) =>
      h('li', null, nodeLink(m, f, hooks), h('span', { class: 'count' }, String(set.size))))),
      files.length > 40 ? h('div', { class: 'muted' }, tp('+ {0} autre fichier|+ {0} autres fichiers', files.length - 40)) : null));
}

/// Draws the panel of a selection.
export function drawPanel(root: HTMLElement, sel: Selection, hooks: PanelHooks): boolean {
  if (sel.kind === 'node') {
    nodePanel(root, sel.id, hooks);
    return true;
  }
  const k = hooks.stroke(sel.id);
  if (!k) return false;
  strokePanel(root, k, hooks);
  return true;
}

