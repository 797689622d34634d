// The page of one unit as navigation needs it: its label, path and sizes, and its files as a
// tree in which a chosen file is unfolded, scrolled to and marked.
import { app } from './app';
import { fill, h, type Child } from './dom';
import { attrText, type GEdge } from './graph';
import { t, tp } from './i18n';
import { label, unitOf, type Model } from './model';
import { languageBar } from './panel';

interface Folder {
  folders: Map<string, Folder>;
  files: { id: string; name: string }[];
}

/// The files of a unit as a tree of folders, relative to the unit's path.
export function fileTree(files: { id: string; path: string }[], base: string): Folder {
  const root: Folder = { folders: new Map(), files: [] };
  const prefix = base && base !== '.' ? `${base}/` : '';
  for (const f of files) {
    const rel = f.path.startsWith(prefix) ? f.path.slice(prefix.length) : f.path;
    const parts = rel.split('/');
    const name = parts.pop() ?? rel;
    let node = root;
    for (const p of parts) {
      let next = node.folders.get(p);
      if (!next) node.folders.set(p, (next = { folders: new Map(), files: [] }));
      node = next;
    }
    node.files.push({ id: f.id, name });
  }
  return root;
}

function drawFolder(f: Folder, marked: string | undefined, select: (id: string) => void): Child[] {
  const folders = [...f.folders].sort((a, b) => (a[0] < b[0] ? -1 : 1)).map(([name, sub]) => {
    const holds = marked !== undefined && contains(sub, marked);
    return h('li', null, h('details', { open: holds }, h('summary', null, `${name}/`), h('ul', null, drawFolder(sub, marked, select))));
  });
  const files = [...f.files].sort((a, b) => (a.name < b.name ? -1 : 1)).map((file) =>
    h('li', { class: file.id === marked ? 'file marked' : 'file', 'data-id': file.id },
      h('a', { href: '#', on: { click: (ev: Event) => { ev.preventDefault(); select(file.id); } } }, file.name)));
  return [...folders, ...files];
}

function contains(f: Folder, id: string): boolean {
  const stack = [f];
  while (stack.length) {
    const cur = stack.pop()!;
    if (cur.files.some((x) => x.id === id)) return true;
    stack.push(...cur.folders.values());
  }
  return false;
}

const OUT_KINDS: [string, string][] = [
  ['calls', 'Appelle'], ['calls_async', 'Envoie des messages à'], ['uses', 'Utilise'], ['publishes', 'Publie'], ['consumes', 'Consomme'],
];
const IN_KINDS: [string, string][] = [
  ['calls', 'Appelée par'], ['calls_async', 'Reçoit des messages de'], ['uses', 'Utilisée par'], ['publishes', 'Publié par'], ['consumes', 'Consommé par'],
];
/// Languages whose dead code the scan looks for.
const DEAD_CODE_LANGS = new Set(['typescript', 'tsx', 'javascript', 'jsx', 'python', 'go']);

/// The elements a unit exchanges with, by kind of link and direction: links of the unit and of
/// its files, the other end counted as its unit, and code imports between units.
export function exchanges(m: Model, unit: string): { title: string; ends: string[] }[] {
  const mine = new Set([unit, ...(m.children.get(unit) ?? []).map((c) => c.id)]);
  const other = (id: string): string => unitOf(m, id) ?? id;
  const groups: { title: string; ends: string[] }[] = [];
  const add = (title: string, edges: GEdge[], end: (e: GEdge) => string): void => {
    const ends = [...new Set(edges.map(end).filter((x) => x !== unit))].sort((a, b) => label(m, a).localeCompare(label(m, b)));
    if (ends.length) groups.push({ title, ends });
  };
  const out = [...mine].flatMap((id) => m.out.get(id) ?? []);
  const inc = [...mine].flatMap((id) => m.inc.get(id) ?? []);
  for (const [type, title] of OUT_KINDS) add(title, out.filter((e) => e.type === type), (e) => other(e.target));
  const codeOut = [...(m.codeOut.get(unit)?.keys() ?? [])];
  if (codeOut.length) groups.push({ title: 'Importe du code de', ends: codeOut.sort((a, b) => label(m, a).localeCompare(label(m, b))) });
  for (const [type, title] of IN_KINDS) add(title, inc.filter((e) => e.type === type && !mine.has(e.source)), (e) => other(e.source));
  const codeIn = [...(m.codeIn.get(unit)?.keys() ?? [])];
  if (codeIn.length) groups.push({ title: 'Son code est importé par', ends: codeIn.sort((a, b) => label(m, a).localeCompare(label(m, b))) });
  return groups;
}

interface FrontAnswer {
  screens?: { path?: string; name?: string; group?: string; file?: string; line?: number; reach?: number }[];
  cost?: {
    features?: { group?: string; label?: string | null; screens?: number; own_files?: number; own_lines?: number }[];
    actions?: { kind?: string; files?: string[]; lines?: number; pct?: number }[];
    files?: { path?: string; lines?: number; complexity?: number; commits?: number; importers?: number }[];
  };
}

const fronts = new Map<string, FrontAnswer | null>();

function frontTabs(slot: HTMLElement, unit: string, files: HTMLElement): void {
  const drawFront = (ans: FrontAnswer | null): void => {
    const screens = Array.isArray(ans?.screens) ? ans!.screens! : [];
    if (!screens.length) return;
    const c = ans?.cost;
    const hasCost = Array.isArray(c?.files) && c!.files!.length > 0;
    let filter = '';
    const screensView = h('div', { class: 'screens' });
    const drawScreens = (): void => fill(screensView,
      h('input', { type: 'search', class: 'screen-search', placeholder: t('Filtrer les écrans'), value: filter, on: { input: (ev: Event) => {
        filter = (ev.target as HTMLInputElement).value.toLowerCase();
        drawList();
      } } }),
      list);
    const list = h('ul', { class: 'tree screen-list' });
    const drawList = (): void => {
      const byGroup = new Map<string, typeof screens>();
      for (const sc of screens.filter((x) => `${x.path ?? ''} ${x.name ?? ''} ${x.file ?? ''}`.toLowerCase().includes(filter))) {
        const g = sc.group ?? '';
        byGroup.set(g, [...(byGroup.get(g) ?? []), sc]);
      }
      fill(list, [...byGroup].map(([g, items]) => h('li', null, h('details', { open: true }, h('summary', null, g || '/'),
        h('ul', null, items.map((sc) => h('li', { class: 'screen' }, h('code', null, sc.path ?? sc.name ?? ''),
          h('span', { class: 'muted' }, ` · ${sc.file ?? ''}:${sc.line ?? ''}`, sc.reach ? ` · ${tp('{0} fichier atteint|{0} fichiers atteints', sc.reach)}` : ''))))))));
    };
    drawList();
    drawScreens();
    const cost = h('div', { class: 'cost' },
      h('h3', null, t('Par fonctionnalité')), h('ul', null, (c?.features ?? []).map((f) => h('li', null, f.label ?? f.group ?? '',
        h('span', { class: 'muted' }, ` · ${tp('{0} écran|{0} écrans', f.screens ?? 0)} · ${tp('{0} ligne|{0} lignes', f.own_lines ?? 0)}`)))),
      h('h3', null, t('Actions')), h('ul', null, (c?.actions ?? []).map((a) => h('li', null, a.kind ?? '',
        h('span', { class: 'muted' }, ` · ${tp('{0} fichier|{0} fichiers', a.files?.length ?? 0)} · ${tp('{0} ligne|{0} lignes', a.lines ?? 0)} · ${a.pct ?? 0} %`)))),
      h('h3', null, t("Impact d'un fichier")), h('ul', null, (c?.files ?? []).map((f) => h('li', null, h('code', null, f.path ?? ''),
        h('span', { class: 'muted' }, ` · ${tp('{0} ligne|{0} lignes', f.lines ?? 0)} · ${tp('{0} importeur|{0} importeurs', f.importers ?? 0)} · ${tp('{0} commit|{0} commits', f.commits ?? 0)}`)))));
    const views: [string, HTMLElement][] = [['Écrans', screensView], ...(hasCost ? [['Coût et risques', cost] as [string, HTMLElement]] : []), ['Fichiers et échanges', files]];
    const body = h('div', { class: 'tab-body' });
    const tabs = h('div', { class: 'tabs' });
    const show = (i: number): void => {
      fill(tabs, views.map(([name], j) => h('button', { class: j === i ? 'tab active' : 'tab', on: { click: () => show(j) } }, t(name))));
      fill(body, views[i][1]);
    };
    fill(slot, tabs, body);
    show(0);
  };
  if (fronts.has(unit)) {
    drawFront(fronts.get(unit)!);
    return;
  }
  app.api.json<FrontAnswer>('api/front', { unit }, 'front').then((a) => a, () => null).then((a) => {
    fronts.set(unit, a);
    if (location.hash.includes(encodeURIComponent(unit))) drawFront(a);
  });
}

/// Draws the unit page; `marked` is a file to unfold and mark.
export function unitPage(root: HTMLElement, unit: string, marked: string | undefined, select: (id: string) => void): void {
  const m = app.model;
  const u = m?.byId.get(unit);
  if (!m || !u || u.type !== 'unit') {
    root.replaceChildren(h('p', { class: 'muted' }, t('Unité introuvable sur la carte.')));
    return;
  }
  const st = m.stats.get(unit);
  const files = (m.children.get(unit) ?? []).filter((c) => c.type === 'file').map((c) => ({ id: c.id, path: c.id.split(':').slice(2).join(':') }));
  const tree = fileTree(files, attrText(u.attrs, 'path') ?? '');
  const link = (id: string): HTMLElement => h('a', { href: '#', class: 'node-link', 'data-id': id, on: { click: (ev: Event) => { ev.preventDefault(); select(id); } } }, label(m, id));
  const groups = exchanges(m, unit).map((g) => {
    const items = h('ul', { class: 'rows' }, g.ends.map((id) => h('li', null, link(id))));
    return g.ends.length > 6
      ? h('details', { class: 'exchange' }, h('summary', null, t(g.title), ` (${g.ends.length})`), items)
      : h('section', { class: 'exchange' }, h('h3', null, t(g.title)), items);
  });
  const fileNodes = (m.children.get(unit) ?? []).filter((c) => c.type === 'file');
  const dead = [...st?.langs.keys() ?? []].some((l) => DEAD_CODE_LANGS.has(l));
  const orphans = fileNodes.filter((f) => f.attrs?.orphan !== undefined);
  const deps = (m.out.get(unit) ?? []).filter((e) => e.type === 'depends_on' && e.target.startsWith('pkg:'));
  const unused = deps.filter((e) => e.attrs?.unused !== undefined);
  const packages = [...new Set(deps.map((e) => e.target))].sort();
  const filesPart = h('div', { class: 'unit-files' },
    groups.length ? h('section', { class: 'exchanges' }, h('h2', null, t('Échanges')), groups) : null,
    h('section', null, h('h2', null, t('Fichiers')), h('ul', { class: 'tree' }, drawFolder(tree, marked, select))),
    dead && (orphans.length || unused.length) ? h('section', { class: 'dead-code' }, h('h2', null, t('Code mort probable')),
      h('ul', { class: 'rows' }, orphans.map((f) => h('li', null, link(f.id), h('span', { class: 'muted' }, ` · ${t('rien ne cite ce fichier')}`))),
        unused.map((e) => h('li', null, m.byId.get(e.target)?.name ?? e.target, h('span', { class: 'muted' }, ` · ${t('dépendance jamais importée')}`))))) : null,
    packages.length ? h('section', { class: 'packages' }, h('h2', null, t('Paquets externes')),
      h('ul', { class: 'rows' }, packages.map((p) => h('li', null, m.byId.get(p)?.name ?? p, h('span', { class: 'muted' }, ` · ${p.split(':')[1] ?? ''}`))))) : null);
  const front = h('div', { class: 'front-slot' }, filesPart);
  root.replaceChildren(h('article', { class: 'unit-page' },
    h('header', null, h('h1', null, label(m, unit)), h('div', { class: 'muted' }, attrText(u.attrs, 'path') ?? '', ' · ', u.name)),
    h('p', null, [tp('{0} fichier|{0} fichiers', st?.files ?? 0), tp('{0} ligne|{0} lignes', st?.lines ?? 0), tp('{0} paquet externe|{0} paquets externes', st?.packages ?? 0)].join(' · ')),
    st ? languageBar(st.langs) : null,
    front));
  if (app.served) frontTabs(front, unit, filesPart);
  if (marked) {
    const el = root.querySelector<HTMLElement>(`li.marked`);
    el?.scrollIntoView({ block: 'center' });
  }
}
