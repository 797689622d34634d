// The anti-patterns screen: the map's findings grouped by rule, file and message, the filters,
// triage one by one or by group (kept by the server), the detail of one finding with its
// excerpt and the impact of a change at its place, and the CSV and SARIF exports.
import { Superseded } from './api';
import { app, BRAND, registerPage } from './app';
import { codeText, fill, h, type Child } from './dom';
import { exportName, findingsCsv, findingsSarif } from './exports';
import {
  applyDecisions, batch, buildRows, defaultFilters, DECISION_LABELS, DECISIONS, groupRows, lineList, messageGroups, ruleInfo,
  SEVERITY_LABELS, visibleRows, type Decision, type Decisions, type FileGroup, type Filters, type RuleInfo, type Row,
} from './findings';
import type { GraphFile } from './graph';
import { t, tp } from './i18n';
import { impactSummary, type ImpactAnswer } from './impactwords';
import { label } from './model';
import { excerpt, excerptView } from './panel';

const MAX_ROWS = 400;

interface State {
  graph: GraphFile;
  rules: RuleInfo[];
  catalogue: Map<string, RuleInfo>;
  rows: Row[];
  decisions: Decisions;
  filters: Filters;
  folded: Set<string>;
  openFiles: Set<string>;
  allLines: Set<string>;
  selected: string | undefined;
}

let state: State | undefined;
let loading: Promise<void> | undefined;


async function load(): Promise<void> {
  const m = app.model;
  if (!m) return;
  const graph = m.graph;
  const [rules, decisions] = await Promise.all([
    app.api.json<RuleInfo[]>('api/rules').then((r) => (Array.isArray(r) ? r : [])).catch(() => [] as RuleInfo[]),
    app.api.json<Decisions>('api/triage').then((d) => (d && typeof d === 'object' ? d : {})).catch(() => ({} as Decisions)),
  ]);
  if (app.model?.graph !== graph) return;
  state = {
    graph, rules, catalogue: new Map(rules.map((r) => [r.rule, r])), rows: buildRows(m, rules), decisions,
    filters: state?.graph.target === graph.target ? state.filters : defaultFilters(),
    folded: new Set(), openFiles: new Set(), allLines: new Set(), selected: undefined,
  };
}

/// Sends decisions at once and redraws without waiting; a failed POST is not reported, the
/// page keeps its own state.
function decide(changes: Decisions, root: HTMLElement): void {
  const st = state;
  if (!st || !Object.keys(changes).length) return;
  st.decisions = applyDecisions(st.decisions, changes);
  if (app.served) void app.api.post('api/triage', {}, changes).catch(() => undefined);
  draw(root);
}

function download(text: string, type: string, name: string): void {
  const a = h('a', { href: URL.createObjectURL(new Blob([text], { type })), download: name });
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

function exportCsv(rows: Row[]): void {
  const st = state!;
  download(findingsCsv(app.model!, rows, st.catalogue, st.decisions), 'text/csv;charset=utf-8', exportName(st.graph.target, '-anti-patterns.csv'));
}

function exportSarif(rows: Row[]): void {
  const st = state!;
  const doc = findingsSarif(app.model!, rows, st.catalogue, st.decisions, BRAND);
  download(`${JSON.stringify(doc, null, 2)}\n`, 'application/sarif+json', exportName(st.graph.target, '-anti-patterns.sarif'));
}

function batchButtons(rows: Row[], root: HTMLElement): HTMLElement {
  const st = state!;
  return h('span', { class: 'batch' }, DECISIONS.map((d) => {
    const all = rows.length > 0 && rows.every((r) => st.decisions[r.key] === d);
    return h('button', { class: all ? `decision d-${d} on` : `decision d-${d}`, 'data-decision': d, title: t(DECISION_LABELS[d]),
      on: { click: (ev: Event) => { ev.stopPropagation(); decide(batch(rows, d, st.decisions), root); } } }, t(DECISION_LABELS[d]));
  }));
}

function statusText(r: Row): string {
  const d = state!.decisions[r.key] as Decision | undefined;
  return d && DECISION_LABELS[d] ? t(DECISION_LABELS[d]) : t('à trier');
}

function findingRow(r: Row, root: HTMLElement): HTMLElement {
  const st = state!;
  return h('li', { class: st.selected === r.key ? 'finding selected' : 'finding', 'data-key': r.key,
    on: { click: () => { st.selected = r.key; draw(root); } } },
    h('span', { class: 'line' }, String(r.finding.evidence?.line ?? '')),
    h('span', { class: 'message' }, codeText(r.finding.message)),
    h('span', { class: `status s-${st.decisions[r.key] ?? 'a-trier'}` }, statusText(r)));
}

function fileBody(fg: FileGroup, fid: string, title: string, root: HTMLElement): Child[] {
  const st = state!;
  return messageGroups(fg.rows).map((g, gi) => {
    if (g.rows.length < 3) return g.rows.map((r) => findingRow(r, root));
    const gid = `${fid}\u0000${gi}`;
    const all = st.allLines.has(gid);
    const shown = all ? g.rows : g.rows.slice(0, 12);
    const sorted = g.rows.filter((r) => st.decisions[r.key]).length;
    return h('li', { class: 'finding grouped' },
      h('span', { class: 'count' }, `${g.rows.length} ×`),
      h('span', { class: 'message' }, g.shape === undefined ? t('{0} occurrences de « {1} »', g.rows.length, title) : codeText(g.rows[0].finding.message)),
      h('span', { class: 'lines' },
        shown.map((r) => h('button', { class: st.selected === r.key ? 'line-button selected' : 'line-button', 'data-key': r.key,
          on: { click: () => { st.selected = r.key; draw(root); } } }, String(r.finding.evidence?.line ?? ''))),
        g.rows.length > 12 ? h('button', { class: 'link-button', on: { click: () => {
          if (all) st.allLines.delete(gid);
          else st.allLines.add(gid);
          draw(root);
        } } }, all ? t('réduire') : `+${g.rows.length - 12}`) : null),
      h('span', { class: 'status' }, sorted ? tp('{0}/{1} trié|{0}/{1} triés', sorted, sorted, g.rows.length) : t('à trier')));
  });
}

function table(visible: Row[], root: HTMLElement): Child {
  const st = state!;
  if (!visible.length) return h('p', { class: 'muted empty' }, t('Aucun constat avec ces filtres.'));
  const m = app.model!;
  const shown = visible.slice(0, MAX_ROWS);
  const groups = groupRows(shown);
  return [
    groups.map((g) => {
      const info = ruleInfo(st.catalogue, g.rule);
      const sorted = g.rows.filter((r) => st.decisions[r.key]).length;
      const folded = st.folded.has(g.rule);
      return h('section', { class: `rule-group sev-${info.severity}`, 'data-rule': g.rule },
        h('header', { class: 'rule-head', on: { click: () => {
          if (folded) st.folded.delete(g.rule);
          else st.folded.add(g.rule);
          draw(root);
        } } },
          h('span', { class: 'fold' }, folded ? '▸' : '▾'),
          h('strong', null, info.title),
          h('span', { class: 'muted' }, ` ${tp('{0} constat|{0} constats', g.rows.length)} · ${tp('{0} fichier|{0} fichiers', g.files.length)}`),
          sorted ? h('span', { class: 'muted' }, ` · ${tp('{0} trié|{0} triés', sorted)}`) : null,
          batchButtons(g.rows, root)),
        folded ? null : h('ul', { class: 'files' }, g.files.map((fg) => {
          if (fg.rows.length === 1) return h('li', { class: 'file-single' }, h('div', { class: 'file-name muted' }, fg.path), h('ul', { class: 'findings' }, findingRow(fg.rows[0], root)));
          const fid = `${g.rule}\u0000${fg.repo}\u0000${fg.path}`;
          const open = st.openFiles.has(fid);
          const unit = fg.rows[0].unit;
          return h('li', { class: open ? 'file-group open' : 'file-group', 'data-path': fg.path },
            h('div', { class: 'file-head', on: { click: () => {
              if (open) st.openFiles.delete(fid);
              else st.openFiles.add(fid);
              draw(root);
            } } },
              h('span', { class: 'fold' }, open ? '▾' : '▸'),
              h('span', { class: 'file-name' }, fg.path),
              h('span', { class: 'muted' }, ` ${t('{0} constats · lignes {1}', fg.rows.length, lineList(fg.rows))}`),
              unit ? h('span', { class: 'unit' }, label(m, unit)) : null,
              fg.rows[0].test ? h('span', { class: 'test-mark' }, t('test')) : null,
              batchButtons(fg.rows, root)),
            open ? h('ul', { class: 'findings' }, fileBody(fg, fid, info.title, root)) : null);
        })));
    }),
    visible.length > MAX_ROWS ? h('p', { class: 'muted more' }, tp('{0} constat de plus : affinez les filtres, ou exportez la liste complète.|{0} constats de plus : affinez les filtres, ou exportez la liste complète.', visible.length - MAX_ROWS)) : null,
  ];
}

let impactRun = 0;

function detail(r: Row | undefined, root: HTMLElement): Child {
  if (!r) return null;
  const st = state!;
  const f = r.finding;
  const info = ruleInfo(st.catalogue, f.rule);
  const ex = h('div', { class: 'excerpt-slot' }, h('div', { class: 'muted' }, '…'));
  if (f.evidence) void excerpt(f.evidence, 5).then((x) => fill(ex, excerptView(x, f.evidence.line)));
  else fill(ex, excerptView(null, 0));
  const commit = f.evidence?.commit ? ` · ${f.evidence.commit.slice(0, 7)}` : '';
  const impact = h('section', { class: 'finding-impact' }, h('div', { class: 'muted' }, t("Calcul de l'impact…")));
  const run = ++impactRun;
  app.api.json<ImpactAnswer>('api/impact', { target: f.subject }, 'finding-impact').then((ans) => {
    if (run !== impactRun) return;
    const s = impactSummary(ans);
    fill(impact,
      h('h3', null, ans.precise ? t('Ce qui dépend de ce fichier.') : t('Ce qui dépend de son unité.')),
      h('p', null, s.units ? tp('{0} unité touchée, dont {1} directement.|{0} unités touchées, dont {1} directement.', s.units, s.units, s.direct) : t("Rien dans la cible n'en dépend.")),
      h('ul', { class: 'facts-list' }, ans.hits.slice(0, 8).map((hit) => h('li', null,
        hit.depth > 1 ? `(${t('rebond {0}', hit.depth)}) ` : '', h('strong', null, hit.name), ' ', hit.what, hit.test ? ` ${t('· test')}` : ''))),
      ans.hits.length > 8 ? h('p', { class: 'muted' }, tp('+ {0} autre sur la carte.|+ {0} autres sur la carte.', ans.hits.length - 8)) : null,
      h('a', { class: 'button', href: `#/impact/${encodeURIComponent(f.subject)}` }, t("Voir l'impact sur la carte")));
  }).catch((err: unknown) => {
    if (run !== impactRun || err instanceof Superseded) return;
    fill(impact, h('h3', null, t('Impact')), h('p', { class: 'warn' }, err instanceof Error ? err.message : String(err)));
  });
  const place = `${(f.evidence?.repo ?? '').replace(/^repo:/, '')}/${f.evidence?.path ?? ''}:${f.evidence?.line ?? ''}${commit}`;
  return h('aside', { class: 'finding-detail', 'data-key': r.key },
    h('div', { class: `severity sev-${info.severity}` }, t(SEVERITY_LABELS[info.severity] ?? 'Moyen')),
    h('h2', null, info.title),
    h('p', { class: 'message' }, codeText(f.message)),
    ex,
    h('div', { class: 'place muted' }, place),
    info.reading ? h('p', { class: 'reading' }, codeText(info.reading)) : null,
    h('div', { class: 'decisions' }, DECISIONS.map((d) => h('button', {
      class: st.decisions[r.key] === d ? `decision d-${d} on` : `decision d-${d}`, 'data-decision': d,
      on: { click: () => decide({ [r.key]: st.decisions[r.key] === d ? '' : d }, root) },
    }, t(DECISION_LABELS[d])))),
    h('a', { href: '#', class: 'node-link', on: { click: (ev: Event) => { ev.preventDefault(); app.navigate(f.subject); } } }, t('Voir le fichier')),
    impact);
}

function draw(root: HTMLElement): void {
  const st = state;
  const m = app.model;
  if (!st || !m) return;
  const fl = st.filters;
  const counted = st.rows.filter((r) => !(fl.hideTests && r.test));
  const tests = st.rows.filter((r) => r.test).length;
  const units = new Set(counted.map((r) => r.unit).filter(Boolean));
  const visible = visibleRows(st.rows, fl, st.decisions);
  const perRule = new Map<string, number>();
  for (const r of counted) perRule.set(r.finding.rule, (perRule.get(r.finding.rule) ?? 0) + 1);
  const unitIds = [...new Set(st.rows.map((r) => r.unit).filter((u): u is string => !!u))].sort((a, b) => label(m, a).localeCompare(label(m, b)));
  const set = (f: Partial<Filters>): void => {
    st.filters = { ...st.filters, ...f };
    draw(root);
  };
  const selected = st.rows.find((r) => r.key === st.selected);
  fill(root, h('div', { class: 'problems-page' },
    h('div', { class: 'problems-main' },
      h('header', { class: 'page-head' },
        h('h1', null, t('Anti-patterns'), ' ', h('span', { class: 'count' }, String(counted.length))),
        h('div', { class: 'muted' }, tp('Dans {0} unité|Dans {0} unités', units.size),
          tests ? ` · ${fl.hideTests ? tp('{0} dans du code de test, masqué|{0} dans du code de test, masqués', tests) : t('{0} dans du code de test', tests)}` : ''),
        h('div', { class: 'chips' }, [...perRule].map(([rule, n]) => {
          const info = ruleInfo(st.catalogue, rule);
          const off = fl.off.has(rule);
          return h('button', { class: `chip sev-${info.severity}${off ? ' off' : ''}`, 'data-rule': rule, 'aria-pressed': off ? 'false' : 'true', on: { click: () => {
            const next = new Set(fl.off);
            if (off) next.delete(rule);
            else next.add(rule);
            set({ off: next });
          } } }, info.title, ' ', h('span', { class: 'count' }, String(n)));
        })),
        h('div', { class: 'filters' },
          h('select', { class: 'unit-filter', on: { change: (ev: Event) => set({ unit: (ev.target as HTMLSelectElement).value || undefined }) } },
            h('option', { value: '' }, t('Toutes les unités')),
            unitIds.map((u) => h('option', { value: u, selected: fl.unit === u }, label(m, u)))),
          h('select', { class: 'status-filter', on: { change: (ev: Event) => set({ status: (ev.target as HTMLSelectElement).value }) } },
            h('option', { value: '' }, t('Tous les statuts')),
            h('option', { value: 'a-trier', selected: fl.status === 'a-trier' }, t('À trier')),
            DECISIONS.map((d) => h('option', { value: d, selected: fl.status === d }, t(DECISION_LABELS[d])))),
          h('label', { class: 'check' }, h('input', { type: 'checkbox', class: 'hide-tests', checked: fl.hideTests,
            on: { change: (ev: Event) => set({ hideTests: (ev.target as HTMLInputElement).checked }) } }), ' ', t('Masquer les tests ({0})', tests)),
          h('button', { class: 'export-csv', on: { click: () => exportCsv(visible) } }, t('Exporter en CSV')),
          h('button', { class: 'export-sarif', on: { click: () => exportSarif(visible) } }, t('Exporter en SARIF')))),
      h('div', { class: 'problems-table' }, table(visible, root))),
    detail(selected, root)));
}

registerPage({
  route: 'problemes',
  label: 'Anti-patterns',
  render(root: HTMLElement): void {
    const m = app.model;
    if (!m) {
      fill(root, h('p', { class: 'muted' }, t('Aucune carte chargée')));
      return;
    }
    if (state?.graph === m.graph) {
      draw(root);
      return;
    }
    fill(root, h('p', { class: 'muted' }, '…'));
    loading ??= load().finally(() => {
      loading = undefined;
    });
    void loading.then(() => {
      if (location.hash.startsWith('#/problemes')) draw(root);
    });
  },
});
