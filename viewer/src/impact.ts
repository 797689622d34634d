// The impact screen: what breaks if an element changes. The map stays in sight with the
// element marked as the target and every unit it reaches marked as touched directly or by
// rebound; the side panel lists the hits by depth and copies them for a pull request.
import { Superseded } from './api';
import { app, busy, registerPage, report, toast, type Marks } from './app';
import { fill, h, type Child } from './dom';
import { t, tp } from './i18n';
import { impactMarkdown, impactSummary, place, type ImpactAnswer } from './impactwords';
import { boxFor, isTestUnit, label } from './model';

let withTests = false;

/// Copies a text, through the clipboard when the page may, else through a selected text area.
export async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    const area = h('textarea', { class: 'copy-area' });
    area.value = text;
    document.body.appendChild(area);
    area.select();
    document.execCommand('copy');
    area.remove();
  }
  toast(t('Copié'));
}

/// A translated text that holds "<b>…</b>" around a number: the bold part becomes an element,
/// the rest text, so nothing is parsed as markup.
export function bold(text: string): Child[] {
  return text.split(/(<b>.*?<\/b>)/).filter(Boolean).map((part) =>
    part.startsWith('<b>') ? h('b', null, part.slice(3, -4)) : part);
}

function go(id: string): void {
  location.hash = `#/impact/${encodeURIComponent(id)}`;
}

function marks(ans: ImpactAnswer): { marks: Marks; ids: string[] } {
  const m = app.model!;
  const o = app.opts;
  const s = impactSummary(ans, withTests);
  const boxes = new Map<string, string>();
  const pairs = new Set<string>();
  const target = boxFor(m, ans.target, o);
  for (const x of s.shown) {
    const b = boxFor(m, x.unit, o);
    if (!boxes.has(b)) boxes.set(b, x.depth <= 1 ? 'm-direct' : 'm-rebound');
    pairs.add(`${b}\u0000${boxFor(m, x.through, o)}`);
  }
  boxes.set(target, 'm-target');
  return { marks: { boxes, pairs }, ids: [...boxes.keys()] };
}

function chooser(root: HTMLElement): void {
  const ins = app.insights as { risks?: { kind: string; title: string; subjects?: string[] }[] } | undefined;
  const m = app.model;
  const points = (ins?.risks ?? []).filter((r) => r.kind === 'point-de-passage' || r.kind === 'base-partagee').slice(0, 6);
  fill(root, h('div', { class: 'impact-panel' },
    h('header', { class: 'panel-head' }, h('div', { class: 'kind' }, t('Impact')), h('h2', null, t('Que casse si je change ceci ?'))),
    h('p', { class: 'muted' }, t('Choisissez un élément sur la carte, dans la recherche, ou parmi les points sensibles.')),
    points.length ? h('ul', { class: 'rows sensitive' }, points.map((r) => {
      const subject = r.subjects?.[0];
      return h('li', null, subject ? h('a', { href: `#/impact/${encodeURIComponent(subject)}` }, m ? label(m, subject) : subject) : null,
        h('div', { class: 'muted' }, r.title));
    })) : null,
    h('button', { class: 'primary', on: { click: () => app.search(go) } }, t('Autre cible'))));
}

function drawAnswer(root: HTMLElement, ans: ImpactAnswer): void {
  const m = app.model!;
  const s = impactSummary(ans, withTests);
  const byDepth = new Map<number, typeof s.shown>();
  for (const x of s.shown) {
    const list = byDepth.get(x.depth);
    if (list) list.push(x);
    else byDepth.set(x.depth, [x]);
  }
  const none = ans.hits.length && !withTests ? t('Rien dans la cible ne dépend de cet élément, hors tests.') : t('Rien dans la cible ne dépend de cet élément.');
  fill(root, h('div', { class: 'impact-panel', 'data-target': ans.target },
    h('header', { class: 'panel-head' },
      h('div', { class: 'kind' }, t('Impact')),
      h('h2', null, ans.name),
      h('div', { class: 'actions' },
        h('button', { on: { click: () => app.search(go) } }, t('Autre cible')),
        h('button', { class: 'copy-pr', on: { click: () => void copyText(impactMarkdown(ans.name, s.shown)) } }, t('Copier pour la PR')))),
    h('p', { class: 'impact-count' }, bold(tp('<b>{0}</b> unité touchée|<b>{0}</b> unités touchées', s.units))),
    h('p', { class: 'muted impact-split' }, t('{0} directement · {1} par rebond', s.direct, s.rebound)),
    s.testsLeft ? h('p', { class: 'muted tests-left' }, tp('{0} impact dans du code de test, laissé de côté|{0} impacts dans du code de test, laissés de côté', s.testsLeft)) : null,
    ans.precise ? null : h('p', { class: 'muted' }, t('Calculé pour son unité.')),
    h('label', { class: 'check' }, h('input', { type: 'checkbox', class: 'with-tests', checked: withTests, on: { change: (ev: Event) => {
      withTests = (ev.target as HTMLInputElement).checked;
      if (withTests && !app.opts.tests && ans.hits.some((x) => x.test || isTestUnit(m.byId.get(x.unit)))) app.opts = { ...app.opts, tests: true };
      drawAnswer(root, ans);
      void showOnMap(ans);
    } } }), ' ', t('Inclure les tests')),
    s.shown.length ? [...byDepth].sort((a, b) => a[0] - b[0]).map(([depth, list]) =>
      h('section', { class: 'panel-section', 'data-depth': depth },
        h('h3', null, depth <= 1 ? t('Touchées directement') : t('Par rebond, niveau {0}', depth)),
        h('ul', { class: 'rows hits' }, list.map((x) => h('li', { class: 'hit', 'data-unit': x.unit },
          h('a', { href: '#', class: 'node-link', on: { click: (ev: Event) => { ev.preventDefault(); app.navigate(x.unit); } } }, x.name),
          x.test ? h('span', { class: 'test-mark' }, t('test')) : null,
          h('div', { class: 'muted' }, x.what, x.evidence?.[0] ? ` · ${place(x.evidence[0])}` : '')))))) :
      h('p', { class: 'muted empty' }, none)));
}

async function showOnMap(ans: ImpactAnswer): Promise<void> {
  const { marks: mk, ids } = marks(ans);
  app.map?.setMarks(mk);
  await app.map?.show(ids);
  app.map?.setMarks(mk);
}

registerPage({
  route: 'impact',
  label: 'Impact',
  onMap: true,
  render(root: HTMLElement, arg: string): void {
    if (!app.map) return;
    app.map.boxClick = (id) => {
      go(id);
      return true;
    };
    app.map.setMarks(undefined);
    if (!arg) {
      void app.map.show([]);
      chooser(root);
      return;
    }
    fill(root, h('div', { class: 'impact-panel' }, h('p', { class: 'muted' }, t("Calcul de l'impact…"))));
    void busy(t("Calcul de l'impact…"), () => app.api.json<ImpactAnswer>('api/impact', { target: arg }, 'impact')).then((ans) => {
      if (!location.hash.startsWith('#/impact/')) return;
      drawAnswer(root, ans);
      return showOnMap(ans);
    }).catch((err: unknown) => {
      if (err instanceof Superseded) return;
      report(err);
      fill(root, h('div', { class: 'impact-panel' }, h('p', { class: 'warn' }, err instanceof Error ? err.message : String(err))));
    });
  },
  leave(): void {
    if (!app.map) return;
    app.map.boxClick = undefined;
    app.map.setMarks(undefined);
  },
});
