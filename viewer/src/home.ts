// The home screen: the reading guide of the target. Counters that lead to the other screens,
// where to start, the risk areas, and what the map does not see.
import { app, registerPage } from './app';
import { codeText, fill, h, type Child } from './dom';
import { attrText, type Evidence } from './graph';
import { num, t, tp } from './i18n';
import { place } from './impactwords';
import { isTestFinding, isTestUnit, label, summary, unitOf } from './model';

interface Fact { text: string; evidence?: Evidence[] }
interface Risk { kind: string; severity: string; title: string; reach: number; subjects?: string[]; facts?: Fact[]; reading?: string }
interface Step { unit: string; name: string; title: string; why: string; read_first?: Fact[] }
interface Unlinked { request: string; reason: string; evidence?: Evidence }
interface Coverage { repo: string; detected: number; linked: number; unlinked?: Unlinked[] }

export interface Insights {
  target?: string;
  repos?: number;
  units?: number;
  interfaces?: number;
  databases?: number;
  start_here?: Step[];
  risks?: Risk[];
  coverage?: Coverage[];
}

const SEVERITIES: Record<string, string> = { haute: 'Élevé', moyenne: 'Moyen', basse: 'Faible' };

let allRisks = false;

function counter(href: string, value: number, text: string, sub?: string): HTMLElement {
  return h('a', { class: 'counter', href }, h('strong', null, num(value)), text, sub ? h('div', { class: 'muted' }, sub) : null);
}

function draw(root: HTMLElement): void {
  const m = app.model;
  const ins = app.insights as Insights | undefined;
  if (!m || !ins || !Array.isArray(ins.start_here)) {
    fill(root, h('p', { class: 'muted' }, t("Analyse indisponible : rouvrez le dossier depuis l'application.")));
    return;
  }
  const repos = m.graph.nodes.filter((n) => n.type === 'repo');
  const commit = repos.length === 1 ? attrText(repos[0].attrs, 'commit') : undefined;
  const sm = summary(m);
  const testUnits = m.units.filter((u) => isTestUnit(u)).length;
  const risks = ins.risks ?? [];
  const shared = risks.filter((r) => r.kind === 'base-partagee').length;
  const topics = m.graph.nodes.filter((n) => n.type === 'topic').length;
  const findings = m.graph.findings ?? [];
  const product = findings.filter((f) => !isTestFinding(m, f));
  const findingUnits = new Set(product.map((f) => unitOf(m, f.subject)).filter(Boolean));
  const findingRules = new Set(product.map((f) => f.rule));
  const shownRisks = allRisks ? risks : risks.slice(0, 3);
  const calls = sm.unitCalls + sm.async + sm.routeCalls;
  const body: Child[] = [
    h('header', { class: 'page-head' },
      h('h1', null, ins.target ?? m.graph.target),
      h('div', { class: 'muted' }, tp('{0} repo|{0} repos', repos.length), commit ? ` · ${commit.slice(0, 7)}` : '')),
    h('div', { class: 'counters' },
      counter('#/', sm.units, tp('unité|unités', sm.units), testUnits ? tp('dont {0} de test|dont {0} de test', testUnits) : tp('{0} repo|{0} repos', repos.length)),
      counter('#/', ins.interfaces ?? 0, tp('route exposée|routes exposées', ins.interfaces ?? 0)),
      counter('#/', ins.databases ?? 0, tp('base de données|bases de données', ins.databases ?? 0), shared ? tp('{0} partagée|{0} partagées', shared) : undefined),
      topics ? counter('#/', topics, tp('sujet de messages|sujets de messages', topics)) : null,
      counter('#/', calls, tp('appel entre unités|appels entre unités', calls),
        [tp('{0} direct|{0} directs', sm.unitCalls), tp('{0} asynchrone|{0} asynchrones', sm.async), t('{0} vers une route', sm.routeCalls)].join(' · ')),
      counter('#/problemes', product.length, tp('anti-pattern hors tests|anti-patterns hors tests', product.length),
        [tp('{0} règle|{0} règles', findingRules.size), tp('{0} unité|{0} unités', findingUnits.size),
          t('{0} dans les tests', findings.length - product.length)].join(' · '))),
    h('section', { class: 'start-here' }, h('h2', null, t('Par où commencer')),
      h('ol', null, ins.start_here.slice(0, 8).map((s) => h('li', null,
        h('a', { href: '#', class: 'node-link start-unit', 'data-id': s.unit, on: { click: (ev: Event) => { ev.preventDefault(); app.navigate(s.unit); } } },
          s.name || label(m, s.unit)),
        h('span', { class: 'start-kind' }, ` — ${s.title.split(' · ')[0]}`),
        h('div', { class: 'muted' }, s.why),
        s.read_first?.[0] ? h('div', null, t('À lire : {0}', s.read_first[0].text)) : null)))),
    risks.length ? h('section', { class: 'risks' }, h('h2', null, t('Zones à risque')),
      shownRisks.map((r) => h('article', { class: `risk sev-${r.severity}` },
        h('div', { class: `severity sev-${r.severity}` }, t(SEVERITIES[r.severity] ?? 'Moyen'), ' · ', tp('{0} unité touchée|{0} unités touchées', r.reach)),
        h('h3', null, r.title),
        r.subjects?.[0] ? h('a', { class: 'button', href: `#/impact/${encodeURIComponent(r.subjects[0])}` }, t('Impact')) : null,
        h('ul', null, (r.facts ?? []).slice(0, 5).map((f) => h('li', null, codeText(f.text), f.evidence?.[0] ? h('span', { class: 'muted' }, ` · ${place(f.evidence[0])}`) : null))),
        r.reading ? h('p', { class: 'muted' }, codeText(r.reading)) : null)),
      risks.length > 3 && !allRisks ? h('button', { on: { click: () => {
        allRisks = true;
        draw(root);
      } } }, t('Voir les {0} zones à risque', risks.length)) : null) : null,
    (ins.coverage ?? []).length ? h('section', { class: 'coverage' }, h('h2', null, t('Ce que la carte ne voit pas')),
      (ins.coverage ?? []).map((c) => h('article', null,
        h('h3', null, c.repo),
        h('p', null, t('{0} sur {1} ({2} %)', tp('{0} appel relié|{0} appels reliés', c.linked), tp('{0} repéré|{0} repérés', c.detected),
          c.detected ? Math.round((100 * c.linked) / c.detected) : 100)),
        h('ul', null, (c.unlinked ?? []).slice(0, 40).map((u) => h('li', null, h('code', null, u.request), ' ', h('span', { class: 'muted' }, u.reason,
          u.evidence ? ` · ${place(u.evidence)}` : ''))))))) : null,
  ];
  fill(root, h('article', { class: 'home-page' }, body));
}

registerPage({
  route: 'accueil',
  label: 'Accueil',
  render(root: HTMLElement): void {
    draw(root);
  },
});
