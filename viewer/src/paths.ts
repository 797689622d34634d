// The paths screen: the routes from one element to another, either the real flow (each step
// called by the previous one) or the possible dependencies between units. The chosen route is
// drawn on the map; the side panel lists the routes and their hops.
import { Superseded } from './api';
import { app, busy, registerPage, report } from './app';
import { fill, h } from './dom';
import type { Evidence } from './graph';
import { t, tp } from './i18n';
import { place } from './impactwords';
import { boxFor, label } from './model';

export interface Hop {
  from: string;
  to: string;
  from_name: string;
  to_name: string;
  kind: string;
  step: string;
  precise: boolean;
  what: string;
  evidence?: Evidence[];
}

export interface PathsAnswer {
  from: string;
  to: string;
  from_name: string;
  to_name: string;
  mode: string;
  routes: Hop[][];
}

const st = { mode: 'flux' as 'flux' | 'possible', code: false, chosen: 0, answer: undefined as PathsAnswer | undefined };

/// True when a route passes through a message topic.
export function throughTopic(route: readonly Hop[], isTopic: (id: string) => boolean): boolean {
  return route.some((x) => isTopic(x.from) || isTopic(x.to));
}

function ask(root: HTMLElement): void {
  const { from, to } = app.pathEnds;
  st.answer = undefined;
  draw(root);
  if (!from || !to) return;
  void busy(t('Recherche des chemins…'), () =>
    app.api.json<PathsAnswer>('api/path', { from, to, mode: st.mode, code: st.code ? '1' : '0' }, 'path')).then((ans) => {
    st.answer = ans;
    st.chosen = 0;
    draw(root);
    void showRoute();
  }).catch((err: unknown) => {
    if (!(err instanceof Superseded)) report(err);
  });
}

async function showRoute(): Promise<void> {
  const m = app.model;
  const route = st.answer?.routes[st.chosen];
  if (!m || !app.map) return;
  if (!route) {
    app.map.setMarks(undefined);
    return;
  }
  if (throughTopic(route, (id) => m.byId.get(id)?.type === 'topic') && !app.opts.topics) app.opts = { ...app.opts, topics: true };
  const boxes = new Map<string, string>();
  const pairs = new Set<string>();
  for (const x of route) {
    const a = boxFor(m, x.from, app.opts);
    const b = boxFor(m, x.to, app.opts);
    boxes.set(a, 'm-path');
    boxes.set(b, 'm-path');
    pairs.add(`${a}\u0000${b}`);
  }
  boxes.set(boxFor(m, route[0].from, app.opts), 'm-target');
  boxes.set(boxFor(m, route[route.length - 1].to, app.opts), 'm-target');
  const marks = { boxes, pairs };
  app.map.setMarks(marks);
  await app.map.show([...boxes.keys()]);
  app.map.setMarks(marks);
}

function end(which: 'from' | 'to', root: HTMLElement): HTMLElement {
  const m = app.model;
  const id = app.pathEnds[which];
  return h('div', { class: `path-end path-${which}` },
    h('span', { class: 'muted' }, which === 'from' ? t('Depuis') : t("Jusqu'à"), ' '),
    h('button', { class: 'pick', on: { click: () => app.search((picked) => {
      app.pathEnds[which] = picked;
      ask(root);
    }) } }, id && m ? label(m, id) : t('Choisir…')));
}

function draw(root: HTMLElement): void {
  const ans = st.answer;
  const flux = st.mode === 'flux';
  const routes = ans?.routes ?? [];
  const heading = !ans ? '' : routes.length
    ? tp(flux ? '{0} flux, le plus court d\'abord|{0} flux, le plus court d\'abord' : '{0} chemin, le plus court d\'abord|{0} chemins, le plus court d\'abord', routes.length)
    : flux ? t('Aucun flux') : t('Aucun chemin');
  const radio = (mode: 'flux' | 'possible', text: string): HTMLElement =>
    h('label', { class: 'check' }, h('input', { type: 'radio', name: 'path-mode', value: mode, checked: st.mode === mode, on: { change: () => {
      st.mode = mode;
      ask(root);
    } } }), ' ', t(text));
  fill(root, h('div', { class: 'paths-panel' },
    h('header', { class: 'panel-head' }, h('div', { class: 'kind' }, t('Parcours')), h('h2', null, t('Chemins entre deux éléments'))),
    end('from', root),
    end('to', root),
    h('button', { class: 'swap', on: { click: () => {
      app.pathEnds = { from: app.pathEnds.to, to: app.pathEnds.from };
      ask(root);
    } } }, t('Inverser')),
    h('div', { class: 'modes' },
      radio('flux', 'Flux réel'),
      radio('possible', 'Dépendances possibles'),
      st.mode === 'possible' ? h('label', { class: 'check' }, h('input', { type: 'checkbox', class: 'follow-code', checked: st.code, on: { change: (ev: Event) => {
        st.code = (ev.target as HTMLInputElement).checked;
        ask(root);
      } } }), ' ', t('Suivre aussi les dépendances de code')) : null),
    ans ? h('h3', { class: 'paths-heading' }, heading) : null,
    ans && !routes.length && flux ? h('div', { class: 'no-flow' },
      h('p', null, t('Aucun flux trouvé de {0} vers {1}.', ans.from_name, ans.to_name)),
      h('button', { on: { click: () => {
        st.mode = 'possible';
        ask(root);
      } } }, t('Voir les dépendances possibles'))) : null,
    h('ol', { class: 'routes' }, routes.map((route, i) => h('li', { class: i === st.chosen ? 'route chosen' : 'route', 'data-index': i },
      h('button', { class: 'route-head', on: { click: () => {
        st.chosen = i;
        draw(root);
        void showRoute();
      } } }, t('Chemin {0}', i + 1), ' · ', tp('{0} étape|{0} étapes', route.length)),
      h('ul', { class: 'hops' }, route.map((x) => h('li', { class: 'hop' },
        h('span', { class: 'step' }, x.step || x.kind), ' ',
        h('strong', null, x.from_name),
        x.precise ? null : h('span', { class: 'declared' }, ` ${t('déclaré')}`),
        h('div', { class: 'muted' }, x.what, x.evidence?.[0] ? ` · ${place(x.evidence[0])}` : '')))))))));
}

registerPage({
  route: 'parcours',
  label: 'Parcours',
  onMap: true,
  render(root: HTMLElement): void {
    if (!app.map) return;
    app.map.clicksOff = true;
    app.map.setMarks(undefined);
    void app.map.show([]);
    ask(root);
  },
  leave(): void {
    if (!app.map) return;
    app.map.clicksOff = false;
    app.map.setMarks(undefined);
  },
});
