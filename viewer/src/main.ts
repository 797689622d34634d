// The application: the header, the rail, the screens reached by hash routes, the side panel,
// the event stream of the local server and the loading screen.
import './style.css';
import {
  activityBusy, addLog, app, BRAND, busy, drawActivity, report, store, stored, storedHidden, toast, type LogEntry, type Page, type Selection,
} from './app';
import { ApiError } from './api';
import { fill, h } from './dom';
import { SCHEMA, type GraphFile } from './graph';
import { lang, t } from './i18n';
import { Loading } from './loading';
import { bringIntoView, MapView } from './mapview';
import { buildModel, countBadge, productFindings, unitOf } from './model';
import { Palette } from './palette';
import { drawPanel } from './panel';
import type { Report, Session } from './progress';
import { items } from './search';
import { exportName } from './exports';
import './pages';
import { unitPage } from './unitpage';


// ---- layout of the page ----

const brand = h('button', { class: 'brand', title: t('Ouvrir un autre dossier') }, BRAND);
const conn = h('span', { class: 'conn', hidden: true }, t('déconnecté'));
const activityButton = h('button', { class: 'activity-button' }, h('span', { class: 'spinner' }), h('span', { class: 'activity-text' }, t('Prêt')));
const activityPanel = h('div', { class: 'activity-panel', hidden: true });
const progressLine = h('div', { class: 'thin-progress', hidden: true });
const langButton = h('button', { class: 'lang-switch', title: t('Changer de langue') }, lang() === 'fr' ? 'EN' : 'FR');
const themeButton = h('button', { class: 'theme-switch', title: t('Thème clair ou sombre') }, '◐');
const searchButton = h('button', { class: 'search-button', title: t('Chercher (Ctrl+K)') }, t('Chercher'), h('kbd', null, 'Ctrl K'));
const header = h('header', { class: 'top' }, brand, searchButton, h('div', { class: 'spacer' }), conn, activityButton, langButton, themeButton, progressLine, activityPanel);
const rail = h('nav', { class: 'rail', 'aria-label': t('Écrans') });
const main = h('main', { class: 'screen' });
const panel = h('aside', { class: 'panel', hidden: true });
const pageRoot = h('div', { class: 'page', hidden: true });

const mapView = new MapView({
  select: (sel) => select(sel),
  openUnit: (id) => go(`#/unit/${encodeURIComponent(id)}`),
  menu: (id, x, y) => contextMenu(id, x, y),
  boxClick: (id) => app.map?.boxClick?.(id) ?? false,
});
app.map = {
  setMarks: (marks) => mapView.setMarks(marks),
  show: async (ids) => {
    await mapView.refresh();
    mapView.revealAll(ids);
  },
  boxClick: undefined,
  get clicksOff() {
    return mapView.clicksOff;
  },
  set clicksOff(v: boolean) {
    mapView.clicksOff = v;
  },
};
const loading = new Loading({ hide: () => void mapView.refresh() });
const palette = new Palette((id) => navigate(id));

main.append(mapView.root, pageRoot);
const appRoot = document.getElementById('app')!;
appRoot.append(header, h('div', { class: 'body' }, rail, main, panel), loading.root, palette.root);

// ---- theme and language ----

function applyTheme(theme: string): void {
  document.documentElement.dataset.theme = theme;
}
applyTheme(stored('tiravelon-theme') ?? (window.matchMedia?.('(prefers-color-scheme: light)').matches ? 'light' : 'dark'));
themeButton.addEventListener('click', () => {
  const next = document.documentElement.dataset.theme === 'light' ? 'dark' : 'light';
  store('tiravelon-theme', next);
  applyTheme(next);
});

langButton.addEventListener('click', async () => {
  const next = lang() === 'fr' ? 'en' : 'fr';
  if (app.served) {
    try {
      const r = await fetch('api/lang', { method: 'POST', body: next, headers: { 'Content-Type': 'text/plain' } });
      if (!r.ok) throw new ApiError(t('Erreur {0}', r.status));
    } catch (err) {
      report(err);
      return;
    }
  }
  store('tiravelon-lang', next);
  location.reload();
});

// ---- activity ----

function drawActivityButton(): void {
  const last = app.log[app.log.length - 1];
  const text = last?.message ?? t('Prêt');
  fill(activityButton.querySelector('.activity-text')!, text);
  activityButton.title = text;
  const spinning = activityBusy();
  activityButton.classList.toggle('busy', spinning);
  activityButton.classList.toggle('error', last?.kind === 'error');
  progressLine.hidden = !spinning;
  if (!activityPanel.hidden) drawActivity(activityPanel);
}
app.onActivity.push(drawActivityButton);
activityButton.addEventListener('click', () => {
  activityPanel.hidden = !activityPanel.hidden;
  if (!activityPanel.hidden) drawActivity(activityPanel);
});

// ---- rail ----

function drawRail(): void {
  const here = location.hash.replace(/^#\/?/, '').split('/')[0];
  const entry = (route: string, text: string, badge?: string): HTMLElement =>
    h('a', { href: `#/${route}`, class: here === route ? 'rail-item active' : 'rail-item' }, t(text), badge ? h('span', { class: 'badge' }, badge) : null);
  const pages = ['accueil', '', 'impact', 'parcours', 'problemes', 'changements'];
  fill(rail, pages.map((route) => {
    if (route === '') return entry('', 'Carte');
    const p = app.pages.get(route);
    return p ? entry(route, p.label, p.badge?.() ?? (route === 'problemes' && app.model ? countBadge(productFindings(app.model).length) : undefined)) : null;
  }), app.served ? h('button', { class: 'rail-item report', on: { click: () => void downloadReport() } }, t("Rapport d'audit")) : null);
}

async function downloadReport(): Promise<void> {
  await busy(t('Rapport en cours…'), async () => {
    try {
      const r = await fetch('api/report', { cache: 'no-store' });
      if (!r.ok || !(r.headers.get('Content-Type') ?? '').startsWith('text/markdown')) {
        toast(t('Rapport indisponible'), true);
        return;
      }
      const blob = new Blob([await r.text()], { type: 'text/markdown;charset=utf-8' });
      const a = h('a', { href: URL.createObjectURL(blob), download: exportName(app.graph?.target ?? 'carte', '-audit.md') });
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(a.href), 1000);
      toast(t("Rapport d'audit téléchargé (Markdown)"));
    } catch {
      toast(t('Rapport indisponible'), true);
    }
  });
}

// ---- routes ----

function go(hash: string): void {
  if (location.hash === hash) route();
  else location.hash = hash;
}

let markedFile: string | undefined;
let current: Page | undefined;

function route(): void {
  const hash = location.hash.replace(/^#\/?/, '');
  const [head, ...rest] = hash.split('/');
  const arg = decodeURIComponent(rest.join('/'));
  drawRail();
  const page = app.pages.get(head);
  if (current && current !== page) {
    const left = current;
    current = undefined;
    left.leave?.();
    if (left.onMap) select(undefined);
  }
  if (head === 'unit' && arg) {
    const marked = markedFile;
    markedFile = undefined;
    showPage(() => unitPage(pageRoot, arg, marked, (id) => navigate(id)));
    return;
  }
  if (page?.onMap) {
    current = page;
    pageRoot.hidden = true;
    mapView.root.hidden = false;
    app.selected = undefined;
    mapView.mark();
    panel.hidden = false;
    panel.scrollTop = 0;
    page.render(panel, arg);
    return;
  }
  if (page) {
    current = page;
    showPage(() => page.render(pageRoot, arg));
    return;
  }
  pageRoot.hidden = true;
  mapView.root.hidden = false;
  void mapView.refresh();
}

function showPage(draw: () => void): void {
  mapView.root.hidden = true;
  pageRoot.hidden = false;
  draw();
}

window.addEventListener('hashchange', () => {
  route();
});

// ---- selection and navigation ----

const panelHooks = {
  navigate: (id: string) => navigate(id),
  stroke: (id: string) => mapView.stroke(id),
  toggleFamily: (id: string) => mapView.toggleFamily(id),
  close: () => select(undefined),
};

function select(sel: Selection | undefined): void {
  if (current?.onMap && sel === undefined) return;
  // A click on the background also clears what the changes screen marked.
  if (sel === undefined) mapView.setMarks(undefined);
  app.selected = sel;
  mapView.mark();
  if (!sel || !drawPanel(panel, sel, panelHooks)) {
    panel.hidden = true;
    app.selected = undefined;
    return;
  }
  panel.hidden = false;
  panel.scrollTop = 0;
}

function onMap(): boolean {
  return !mapView.root.hidden;
}

/// Goes to an element: a file opens its unit's page with the file marked; a package or a
/// repository shows in the panel where the user is; an interface goes to its unit; anything
/// else is selected on the map.
export function navigate(id: string): void {
  const m = app.model;
  if (!m) return;
  const fam = m.familyNodes.get(id);
  const n = m.byId.get(id);
  if (n?.type === 'file') {
    const unit = unitOf(m, id);
    if (unit) {
      markedFile = id;
      go(`#/unit/${encodeURIComponent(unit)}`);
    }
    select({ kind: 'node', id });
    return;
  }
  if (n?.type === 'package' || n?.type === 'repo') {
    select({ kind: 'node', id });
    return;
  }
  if (n?.type === 'endpoint' && n.parent) {
    navigate(n.parent);
    return;
  }
  if (!n && !fam) return;
  const changed = bringIntoView(id);
  const show = (): void => {
    select({ kind: 'node', id });
    mapView.reveal(id);
  };
  if (!onMap() || current?.onMap) {
    location.hash = '#/';
  }
  if (changed || !onMap()) void mapView.refresh().then(show);
  else show();
}

// ---- context menu ----

let menuEl: HTMLElement | undefined;

function contextMenu(id: string, x: number, y: number): void {
  const m = app.model;
  if (!m) return;
  menuEl?.remove();
  const isUnit = m.byId.get(id)?.type === 'unit';
  const isFamily = m.familyNodes.has(id);
  const item = (text: string, act: () => void): HTMLElement =>
    h('button', { on: { click: () => { menuEl?.remove(); act(); } } }, t(text));
  const entries = [
    app.pages.has('impact') ? item('Que casse si je change ceci', () => go(`#/impact/${encodeURIComponent(id)}`)) : null,
    app.pages.has('parcours') ? item('Chemin depuis ici', () => { app.pathEnds.from = id; go('#/parcours'); }) : null,
    app.pages.has('parcours') ? item("Chemin jusqu'ici", () => { app.pathEnds.to = id; go('#/parcours'); }) : null,
    isUnit ? item("Explorer l'unité", () => go(`#/unit/${encodeURIComponent(id)}`)) : null,
    isUnit || isFamily ? item('Masquer', () => mapView.hide(id)) : null,
    isUnit || isFamily ? item('Ne garder que ses voisins', () => mapView.focus(isFamily ? m.families.get(id)![0] : id)) : null,
  ].filter(Boolean) as HTMLElement[];
  if (!entries.length) return;
  menuEl = h('div', { class: 'context-menu', style: `left:${x}px;top:${y}px`, role: 'menu' }, entries);
  document.body.appendChild(menuEl);
  setTimeout(() => document.addEventListener('click', () => menuEl?.remove(), { once: true }));
}

// ---- keyboard ----

document.addEventListener('keydown', (ev) => {
  const typing = ev.target instanceof HTMLInputElement || ev.target instanceof HTMLTextAreaElement;
  if (loading.key(ev)) {
    ev.preventDefault();
    return;
  }
  if ((ev.ctrlKey || ev.metaKey) && ev.key.toLowerCase() === 'k') {
    ev.preventDefault();
    openPalette();
    return;
  }
  if (ev.key === 'Escape') {
    if (palette.open) palette.close();
    else if (menuEl?.isConnected) menuEl.remove();
    else if (!activityPanel.hidden) activityPanel.hidden = true;
    else if (loading.visible && loading.forced) loading.hide();
    else if (['impact', 'parcours'].includes(location.hash.replace(/^#\/?/, '').split('/')[0])) go('#/');
    else if (!panel.hidden) select(undefined);
    return;
  }
  if (typing || ev.ctrlKey || ev.metaKey || ev.altKey) return;
  if (ev.key === '/') {
    ev.preventDefault();
    openPalette();
  } else if (ev.key === 'f' && onMap()) mapView.fit();
  else if (ev.key === 'u' && app.pages.has('accueil')) go('#/accueil');
});

function openPalette(pick?: (id: string) => void): void {
  if (app.model) palette.show(items(app.model), pick);
}
app.search = openPalette;
app.navigate = navigate;
searchButton.addEventListener('click', () => openPalette());

brand.addEventListener('click', () => {
  if (!app.served) return;
  loading.forced = true;
  loading.welcome(app.session);
});

// ---- the map ----

/// Installs a map file: checks its schema, builds the model and draws it.
function install(graph: GraphFile): void {
  if (graph?.schema !== SCHEMA) throw new ApiError(t('Schéma non pris en charge : {0}', String(graph?.schema)));
  app.graph = graph;
  app.model = buildModel(graph);
  app.opts = { ...app.opts, hidden: storedHidden(graph.target) };
  for (const f of app.onModel) f();
  drawRail();
}

async function loadMap(): Promise<void> {
  const graph = await app.api.json<GraphFile>('api/graph');
  install(graph);
  try {
    app.insights = await app.api.json('api/insights');
  } catch {
    app.insights = undefined;
  }
}

/// A finished scan: the page cancels what is pending, closes the panel, folds the families,
/// returns to the map and replays the scan's frames.
async function finished(sess: Session): Promise<void> {
  app.api.cancelAll();
  select(undefined);
  app.opts = { ...app.opts, expanded: new Set() };
  try {
    await loadMap();
  } catch (err) {
    report(err);
    return;
  }
  mapView.reset();
  if (location.hash && location.hash !== '#/') location.hash = '#/';
  await mapView.refresh();
  if (loading.frames.size && app.graph) {
    const all = new Set([...app.graph.nodes.map((n) => n.id)]);
    await loading.replay(app.graph, sess.steps, (ids) => {
      const hidden = mapView.hiddenForReplay;
      if (!hidden) return;
      for (const id of ids) revealId(id, hidden);
      mapView.applyReplay();
    }, () => {
      mapView.hiddenForReplay = new Set([...all, ...strokeIds()]);
      mapView.applyReplay();
    });
    mapView.hiddenForReplay = undefined;
    mapView.applyReplay();
  } else loading.hide();
}

function strokeIds(): string[] {
  return [...document.querySelectorAll<SVGGElement>('.stroke')].map((el) => el.dataset.id ?? '');
}

/// Reveals a map element during a replay: a node shows its box (or its family's, or its
/// file's unit's), a link shows the strokes that stand for it.
function revealId(id: string, hidden: Set<string>): void {
  const m = app.model;
  if (!m) return;
  const unit = m.fileUnit.get(id) ?? id;
  hidden.delete(unit);
  const fam = m.familyOf.get(unit);
  if (fam) hidden.delete(fam);
  for (const el of document.querySelectorAll<SVGGElement>('.stroke')) {
    const sid = el.dataset.id ?? '';
    if (!hidden.has(sid)) continue;
    const k = mapView.stroke(sid);
    if (k?.links.some((l) => l.id === id)) hidden.delete(sid);
  }
}

// ---- the server's session and events ----

let lastGeneration = -1;

function onSession(sess: Session): void {
  app.session = sess;
  if (sess.app) {
    fill(brand, sess.name ?? BRAND);
    document.title = sess.name ? `${sess.name} — ${BRAND}` : BRAND;
  }
  if (sess.ready && !sess.scanning && sess.generation !== lastGeneration) {
    // A new map: a finished scan or a reopened analysis.
    lastGeneration = sess.generation;
    void finished(sess);
    return;
  }
  loading.update(sess);
}

function listen(): void {
  const es = new EventSource('api/events');
  es.onopen = () => {
    conn.hidden = true;
    app.connected = true;
  };
  es.onerror = () => {
    conn.hidden = false;
    app.connected = false;
  };
  es.addEventListener('session', (ev) => {
    try {
      onSession(JSON.parse((ev as MessageEvent).data) as Session);
    } catch {
      // a malformed event is dropped
    }
  });
  es.addEventListener('scan', (ev) => {
    if (!loading.visible || !app.session) return;
    try {
      loading.progress(app.session, JSON.parse((ev as MessageEvent).data) as Report);
    } catch {
      // a malformed event is dropped
    }
  });
  es.addEventListener('preview', (ev) => {
    const seq = Number((ev as MessageEvent).data);
    const first = app.session?.previews?.[0] ?? 1;
    if (Number.isFinite(seq)) void loading.fetchPreviews(seq, first);
  });
  es.addEventListener('log', (ev) => {
    try {
      addLog(JSON.parse((ev as MessageEvent).data) as LogEntry);
    } catch {
      // a malformed event is dropped
    }
  });
  es.addEventListener('graph', () => {
    void (async () => {
      try {
        await loadMap();
        await mapView.refresh();
        if (app.selected) select(app.selected);
        toast(t('Carte mise à jour'));
      } catch (err) {
        report(err);
      }
    })();
  });
}

/// The map of a page opened outside the server: the `graph` parameter of the address, else
/// api/graph, else graph.json beside the page.
async function loadStatic(): Promise<void> {
  const fromQuery = new URLSearchParams(location.search).get('graph');
  const candidates = [fromQuery, 'api/graph', 'graph.json'].filter((x): x is string => !!x);
  for (const c of candidates) {
    try {
      const r = await fetch(c, { cache: 'no-store' });
      if (!r.ok) continue;
      const g = (await r.json()) as GraphFile;
      install(g);
      route();
      return;
    } catch (err) {
      if (err instanceof ApiError) {
        report(err);
        return;
      }
    }
  }
  fill(mapView.root, h('div', { class: 'empty-map' }, h('h1', null, t('Aucune carte chargée')), h('p', { class: 'muted' }, t('Ouvrez un dossier depuis l\'application.'))));
}

// ---- drops ----

async function folderEntries(entry: FileSystemDirectoryEntry): Promise<string[]> {
  const names: string[] = [];
  const reader = entry.createReader();
  for (;;) {
    const batch = await new Promise<FileSystemEntry[]>((res) => reader.readEntries(res, () => res([])));
    if (!batch.length || names.length >= 2000) break;
    names.push(...batch.map((e) => e.name));
  }
  return names.slice(0, 2000);
}

document.addEventListener('dragover', (ev) => ev.preventDefault());
document.addEventListener('drop', (ev) => {
  ev.preventDefault();
  const item = ev.dataTransfer?.items?.[0];
  const entry = item?.webkitGetAsEntry?.();
  if (entry?.isDirectory && app.served) {
    void (async () => {
      const entries = await folderEntries(entry as FileSystemDirectoryEntry);
      try {
        const r = await app.api.post<{ path?: string; candidates?: string[] }>('api/locate', undefined, { name: entry.name, entries });
        if (r?.path) await loading.survey(r.path);
        else if (r?.candidates?.length) chooseCandidate(r.candidates);
        else notFound(entry.name);
      } catch (err) {
        report(err);
      }
    })();
    return;
  }
  const file = ev.dataTransfer?.files?.[0];
  if (file && !entry?.isDirectory) {
    void file.text().then((text) => {
      try {
        install(JSON.parse(text) as GraphFile);
        mapView.reset();
        route();
      } catch (err) {
        report(err instanceof SyntaxError ? new ApiError(t('Fichier illisible')) : err);
      }
    });
  }
});

function chooseCandidate(paths: string[]): void {
  loading.forced = true;
  loading.welcome(app.session);
  const card = loading.root.querySelector('.loading-card');
  card?.prepend(h('div', { class: 'candidates' }, h('p', null, t('Ce dossier existe à plusieurs endroits : lequel ouvrir ?')),
    h('ul', null, paths.map((p) => h('li', null, h('button', { on: { click: () => void loading.survey(p) } }, p))))));
}

function notFound(name: string): void {
  loading.forced = true;
  loading.welcome(app.session);
  const card = loading.root.querySelector('.loading-card');
  card?.prepend(h('div', { class: 'candidates' },
    h('p', null, t('Dossier « {0} » introuvable : la fenêtre ne reçoit que le nom du dossier déposé, pas son emplacement.', name)),
    h('button', { class: 'primary', on: { click: () => void loading.pick() } }, t('Choisir un dossier…'))));
}

// ---- start ----

async function start(): Promise<void> {
  drawRail();
  let sess: Session | undefined;
  try {
    const r = await fetch('api/session', { cache: 'no-store' });
    if (r.ok) sess = (await r.json()) as Session;
  } catch {
    sess = undefined;
  }
  if (!sess || typeof sess.ready !== 'boolean') {
    document.title = BRAND;
    await loadStatic();
    return;
  }
  app.served = true;
  document.title = BRAND;
  if (sess.ready) {
    lastGeneration = sess.generation;
    try {
      await loadMap();
    } catch (err) {
      report(err);
    }
  }
  onSession(sess);
  if (sess.ready) {
    const hash = location.hash;
    if (!hash && app.insights && app.pages.has('accueil')) go('#/accueil');
    else route();
  }
  listen();
  try {
    const log = await app.api.json<LogEntry[]>('api/log');
    for (const e of log) addLog(e);
  } catch {
    // the activity starts empty
  }
}

void start();

