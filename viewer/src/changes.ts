// The changes screen: the architecture of the current code compared with an earlier state (the
// last commit, a number of days ago, a date, or two revisions picked in the history), what was
// added or removed, and the sources of new and gone links marked on the map.
import { Superseded } from './api';
import { app, registerPage, store, stored, type LogEntry } from './app';
import { codeText, fill, h, type Child } from './dom';
import type { Evidence, Finding } from './graph';
import { t } from './i18n';
import { place } from './impactwords';
import { boxFor, label } from './model';
import {
  daysBefore, diffAsk, DIFF_MODES, lanes, localDate, packageChange, relativeTime, revLabel, type Commit, type DiffMode, type Pick,
} from './revisions';
import { verb } from './words';

interface NodeChange { id: string; name: string; kind: string }
interface LinkChange { kind: string; source: string; source_name: string; target: string; target_name: string; evidence?: Evidence[] }
interface PackageChange { unit_name: string; package: string; from?: string; to?: string; evidence?: Evidence[] }

export interface DiffAnswer {
  base: string;
  head: string;
  added: NodeChange[];
  removed: NodeChange[];
  links_added: LinkChange[];
  links_removed: LinkChange[];
  packages: PackageChange[];
  findings_added: Finding[];
  findings_resolved: Finding[];
  skipped: string[];
}

interface History {
  head: string | null;
  branch: string | null;
  commits: Commit[];
  more: boolean;
  shallow: boolean;
}

const MODES = new Set<string>(DIFF_MODES.map(([m]) => m));

const st = {
  repos: undefined as string[] | undefined,
  from: undefined as Pick | undefined,
  to: undefined as Pick | undefined,
  history: new Map<string, { data?: History; limit: number; error?: string }>(),
  search: '',
  running: undefined as { started: number; firstSeq: number; timer: number } | undefined,
  result: undefined as DiffAnswer | undefined,
  error: undefined as string | undefined,
};

const mode = (): DiffMode => {
  const m = stored('tiravelon-diff-mode') ?? '7';
  return (MODES.has(m) ? m : '7') as DiffMode;
};
const storedDate = (): string => stored('tiravelon-diff-date') ?? daysBefore(new Date(), 14);
function excluded(): Set<string> {
  try {
    const v: unknown = JSON.parse(stored('tiravelon-diff-excluded') ?? '[]');
    return new Set(Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);
  } catch {
    return new Set();
  }
}

function lastSeq(): number {
  for (let i = app.log.length - 1; i >= 0; i--) if (app.log[i].seq !== undefined) return app.log[i].seq!;
  return -1;
}

function run(root: HTMLElement): void {
  const all = st.repos ?? [];
  const ex = excluded();
  const ticked = all.filter((r) => !ex.has(r));
  const ask = diffAsk(mode(), { now: new Date(), date: storedDate(), from: st.from, to: st.to, ticked, all });
  st.result = undefined;
  st.error = undefined;
  if (typeof ask === 'string') {
    st.error = ask;
    draw(root);
    return;
  }
  const started = Date.now();
  st.running = { started, firstSeq: lastSeq(), timer: window.setInterval(() => drawRunning(root), 500) };
  draw(root);
  app.api.json<DiffAnswer>('api/diff', { base: ask.base, head: ask.head, repos: ask.repos.join(',') }, 'diff').then((ans) => {
    st.result = ans;
  }).catch((err: unknown) => {
    st.error = err instanceof Superseded ? t('Comparaison annulée.') : err instanceof Error ? err.message : String(err);
  }).finally(() => {
    if (st.running) window.clearInterval(st.running.timer);
    st.running = undefined;
    if (location.hash.startsWith('#/changements')) draw(root);
  });
}

function drawRunning(root: HTMLElement): void {
  const slot = root.querySelector('.diff-running');
  const r = st.running;
  if (!slot || !r) return;
  const msgs: LogEntry[] = app.log.filter((e) => e.seq !== undefined && e.seq > r.firstSeq);
  fill(slot,
    h('p', null, t('Comparaison en cours… {0} s', Math.floor((Date.now() - r.started) / 1000))),
    msgs.length ? h('ul', { class: 'diff-log' }, msgs.map((e, i) => h('li', { class: i === msgs.length - 1 ? 'current' : 'muted' }, e.message))) : null,
    h('button', { class: 'cancel', on: { click: () => app.api.cancel('diff') } }, t('Annuler')));
}

function loadHistory(root: HTMLElement, repo: string): void {
  const entry = st.history.get(repo) ?? { limit: 300 };
  st.history.set(repo, entry);
  app.api.json<History>('api/history', { repo, limit: entry.limit }, `history:${repo}`).then((data) => {
    entry.data = data;
    entry.error = undefined;
  }).catch((err: unknown) => {
    if (err instanceof Superseded) return;
    entry.error = err instanceof Error ? err.message : String(err);
  }).finally(() => draw(root));
}

function choose(p: Pick, root: HTMLElement): void {
  if (!st.from || st.to) {
    st.from = p;
    st.to = undefined;
  } else st.to = p;
  draw(root);
}

function picker(root: HTMLElement): Child {
  const repos = st.repos ?? [];
  if (!repos.length) return null;
  const current = repos.includes(stored('tiravelon-history-repo') ?? '') ? stored('tiravelon-history-repo')! : repos[0];
  const entry = st.history.get(current);
  if (!entry) loadHistory(root, current);
  const now = Date.now() / 1000;
  const q = st.search.trim().toLowerCase();
  const commits = entry?.data?.commits ?? [];
  const laneOf = lanes(commits);
  const slot = (p: Pick | undefined): string => (p ? (p.repo ? `${p.repo} · ${p.rev.slice(0, 7)}` : p.rev) : '—');
  const isPicked = (p: Pick | undefined, c: Commit): boolean => !!p && p.repo === current && p.rev === c.id;
  return h('section', { class: 'picker' },
    h('div', { class: 'tabs' }, repos.map((r) => h('button', { class: r === current ? 'tab active' : 'tab', on: { click: () => {
      store('tiravelon-history-repo', r);
      draw(root);
    } } }, r))),
    h('div', { class: 'slots' },
      h('span', { class: 'slot slot-from' }, t('Depuis'), ' ', h('strong', null, slot(st.from))),
      ' ',
      h('span', { class: 'slot slot-to' }, t("Jusqu'à"), ' ', h('strong', null, slot(st.to)))),
    h('input', { type: 'search', class: 'history-search', placeholder: t('Filtrer les commits'), value: st.search, on: { input: (ev: Event) => {
      st.search = (ev.target as HTMLInputElement).value;
      for (const el of root.querySelectorAll<HTMLElement>('.commit')) el.classList.toggle('dim', !!st.search.trim() && !(el.dataset.text ?? '').includes(st.search.trim().toLowerCase()));
    } } }),
    entry?.data?.shallow ? h('p', { class: 'muted' }, t("Clone partiel : l'historique plus ancien n'est pas sur ce poste.")) : null,
    entry?.error ? h('p', { class: 'warn' }, entry.error) : null,
    h('ul', { class: 'history' }, commits.map((c, i) => {
      const text = [c.summary, c.author, c.id, ...c.refs.map((r) => r[1])].join('\n').toLowerCase();
      const cls = ['commit'];
      if (q && !text.includes(q)) cls.push('dim');
      if (isPicked(st.from, c)) cls.push('from');
      if (isPicked(st.to, c)) cls.push('to');
      const { lane, width } = laneOf[i];
      return h('li', { class: cls.join(' '), 'data-id': c.id, 'data-text': text, on: { click: () => choose({ rev: c.id, repo: current }, root) } },
        h('span', { class: 'lanes', style: `width:${width * 12}px`, 'data-lane': lane }, h('i', { class: 'dot', style: `margin-left:${lane * 12}px` }, '●')),
        h('code', null, c.id.slice(0, 7)),
        c.refs.map(([kind, name]) => h('button', { class: `ref ref-${kind}`, 'data-ref': name, on: { click: (ev: Event) => {
          ev.stopPropagation();
          choose({ rev: name }, root);
        } } }, name)),
        h('span', { class: 'summary' }, c.summary),
        h('span', { class: 'muted' }, c.author, ' · ', relativeTime(c.time, now)));
    })),
    entry?.data?.more ? h('button', { on: { click: () => {
      entry.limit += 500;
      loadHistory(root, current);
    } } }, t('Charger plus de commits')) : null);
}

function showOnMap(ans: DiffAnswer): void {
  const m = app.model;
  if (!m || !app.map) return;
  const boxes = new Map<string, string>();
  for (const l of ans.links_removed) boxes.set(boxFor(m, l.source, app.opts), 'm-removed');
  const green = (id: string): void => {
    boxes.set(boxFor(m, id, app.opts), 'm-added');
  };
  for (const l of ans.links_added) {
    green(l.source);
    if (m.byId.get(l.target)?.type === 'unit') green(l.target);
  }
  for (const n of ans.added) if (n.kind === 'unit' || m.byId.get(n.id)?.type === 'unit') green(n.id);
  const marks = { boxes, pairs: new Set<string>() };
  location.hash = '#/';
  app.map.setMarks(marks);
  void app.map.show([...boxes.keys()]).then(() => app.map?.setMarks(marks));
}

function result(ans: DiffAnswer): Child {
  const counts: [number, string][] = [
    [ans.added.length, 'éléments ajoutés'], [ans.removed.length, 'éléments retirés'], [ans.links_added.length, 'liens nouveaux'],
    [ans.links_removed.length, 'liens disparus'], [ans.packages.length, 'paquets changés'], [ans.findings_added.length, 'constats introduits'],
    [ans.findings_resolved.length, 'constats résolus'],
  ];
  const empty = counts.every(([n]) => n === 0);
  const m = app.model;
  const link = (l: LinkChange): HTMLElement => h('li', null, l.source_name, ' ', h('span', { class: 'muted' }, verb(l.kind)), ' ', l.target_name,
    l.evidence?.[0] ? h('span', { class: 'muted' }, ` · ${place(l.evidence[0])}`) : null);
  const node = (n: NodeChange): HTMLElement => h('li', null, m?.byId.has(n.id) ? label(m, n.id) : n.name, h('span', { class: 'muted' }, ` · ${n.kind}`));
  const finding = (f: Finding): HTMLElement => h('li', null, codeText(f.message), f.evidence ? h('span', { class: 'muted' }, ` · ${place(f.evidence)}`) : null);
  const list = <T>(title: string, items: T[], row: (x: T) => HTMLElement): Child =>
    items.length ? h('section', { class: 'diff-list' }, h('h3', null, t(title), ` (${items.length})`), h('ul', null, items.map(row))) : null;
  return h('div', { class: 'diff-result' },
    h('h2', { class: 'diff-title' }, `${revLabel(ans.base)} → ${revLabel(ans.head)}`),
    ans.skipped.length ? h('p', { class: 'muted skipped' }, t('non comparés : {0}', ans.skipped.join(' ; '))) : null,
    empty ? h('p', { class: 'no-change' }, t("Aucun changement d'architecture : mêmes unités, interfaces, liens, paquets et constats.")) :
      h('div', { class: 'counters' }, counts.map(([n, text]) => h('div', { class: 'counter' }, h('strong', null, String(n)), t(text)))),
    empty ? null : h('button', { class: 'show-map', on: { click: () => showOnMap(ans) } }, t('Voir sur la carte')),
    list('Ajouté', ans.added, node),
    list('Supprimé', ans.removed, node),
    list('Liens nouveaux', ans.links_added, link),
    list('Liens disparus', ans.links_removed, link),
    list('Paquets', ans.packages, (p) => h('li', null, t('{0} : {1}', p.unit_name, p.package), ' ', packageChange(p))),
    list('Problèmes introduits', ans.findings_added, finding),
    list('Problèmes résolus', ans.findings_resolved, finding));
}

function draw(root: HTMLElement): void {
  const md = mode();
  const repos = st.repos ?? [];
  const ex = excluded();
  const today = localDate(new Date());
  fill(root, h('article', { class: 'changes-page' },
    h('h1', null, t('Changements')),
    h('div', { class: 'modes' }, DIFF_MODES.map(([value, text]) => h('label', { class: 'check' },
      h('input', { type: 'radio', name: 'diff-mode', value, checked: md === value, on: { change: () => {
        store('tiravelon-diff-mode', value);
        draw(root);
      } } }), ' ', t(text)))),
    md === 'date' ? h('input', { type: 'date', class: 'diff-date', max: today, value: storedDate(), on: { change: (ev: Event) => {
      const v = (ev.target as HTMLInputElement).value;
      if (v) store('tiravelon-diff-date', v > today ? today : v);
    } } }) : null,
    repos.length > 1 ? h('fieldset', { class: 'diff-repos' }, h('legend', null, t('Repos comparés')), repos.map((r) => h('label', { class: 'check' },
      h('input', { type: 'checkbox', value: r, checked: !ex.has(r), on: { change: (ev: Event) => {
        const next = excluded();
        if ((ev.target as HTMLInputElement).checked) next.delete(r);
        else next.add(r);
        store('tiravelon-diff-excluded', JSON.stringify([...next].sort()));
      } } }), ' ', r))) : null,
    md === 'rev' ? picker(root) : null,
    h('button', { class: 'primary compare', disabled: !!st.running, on: { click: () => run(root) } }, t('Comparer')),
    st.running ? h('div', { class: 'diff-running' }) : null,
    st.error ? h('p', { class: 'warn diff-error' }, st.error) : null,
    st.result ? result(st.result) : null));
  if (st.running) drawRunning(root);
}

registerPage({
  route: 'changements',
  label: 'Changements',
  render(root: HTMLElement): void {
    draw(root);
    if (st.repos === undefined) {
      app.api.json<string[]>('api/repos').then((r) => {
        st.repos = Array.isArray(r) ? r.filter((x) => typeof x === 'string') : [];
      }).catch(() => {
        st.repos = [];
      }).finally(() => {
        if (location.hash.startsWith('#/changements')) draw(root);
      });
    }
  },
});
