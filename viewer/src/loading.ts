// The loading screen: welcome (open a folder), the scope chooser, the scan's progress, and the
// replay of the scan's preview frames on the new map.
import { app, report, toast } from './app';
import { fill, h } from './dom';
import { SCHEMA, type GraphFile } from './graph';
import { t, tp, num } from './i18n';
import {
  cleanPath, fraction, progressLabel, replayScenes, sceneSummary, since, nodeStep, linkStep,
  type Frame, type Report, type Session,
} from './progress';

interface Area {
  rel: string;
  repo: boolean;
  repos: number;
}

interface Survey {
  areas: Area[];
  exclude: string[];
  git: boolean;
  name: string;
  path: string;
}

export interface LoadingHooks {
  /// shows the map screen (the loading screen hides)
  hide(): void;
}

type Mode = 'welcome' | 'scope' | 'scanning' | 'error' | 'replay' | 'hidden';

export class Loading {
  readonly root: HTMLElement;
  private mode: Mode = 'hidden';
  private counters = { files: 0, bytes: 0, repos: 0, units: 0, links: 0 };
  private shown = { files: 0, bytes: 0, repos: 0, units: 0, links: 0 };
  private easing: number | undefined;
  /// preview frames fetched during the scan, by sequence number
  frames = new Map<number, Frame>();
  private lastFetched = 0;
  private skip: (() => void) | undefined;
  /// true when the user asked for the welcome screen while a map is shown
  forced = false;

  constructor(private hooks: LoadingHooks) {
    this.root = h('div', { class: 'loading', hidden: true });
  }

  get visible(): boolean {
    return this.mode !== 'hidden';
  }

  get replaying(): boolean {
    return this.mode === 'replay';
  }

  hide(): void {
    this.mode = 'hidden';
    this.forced = false;
    this.root.hidden = true;
    this.hooks.hide();
  }

  private show(mode: Mode, ...content: (Node | null)[]): void {
    this.mode = mode;
    this.root.hidden = false;
    fill(this.root, h('div', { class: 'loading-card' }, content));
  }

  /// Follows the session view: the scan's progress, its error, or the welcome screen.
  update(sess: Session): void {
    if (this.mode === 'replay' || this.mode === 'scope') return;
    if (sess.scanning) {
      this.scanning(sess);
      return;
    }
    if (sess.error && !sess.ready) {
      this.show('error', h('h1', null, t('Analyse impossible')), h('p', { class: 'error-text' }, sess.error), this.welcomeBody(sess));
      return;
    }
    if (!sess.ready || this.forced) this.welcome(sess);
    else if (this.mode !== 'hidden') this.hide();
  }

  /// The welcome screen.
  welcome(sess: Session | undefined): void {
    this.show('welcome', h('h1', null, t('Ouvrir un dossier')), h('p', { class: 'muted' }, t('Choisissez le dossier d\'un dépôt, d\'un monorepo ou d\'un dossier de dépôts.')), this.welcomeBody(sess));
  }

  private welcomeBody(sess: Session | undefined): HTMLElement {
    const input = h('input', { type: 'text', class: 'path-input', placeholder: t('Collez le chemin d\'un dossier'), 'aria-label': t('Chemin du dossier') });
    const go = (): void => {
      const p = cleanPath(input.value);
      if (p) void this.survey(p);
    };
    input.addEventListener('keydown', (ev) => {
      if (ev.key === 'Enter') go();
    });
    const recents = (sess?.recents ?? []).map((r) =>
      h('li', { class: 'recent' },
        h('button', { class: 'recent-open', on: { click: () => void this.open(r.path, undefined) } },
          h('strong', null, r.name), h('span', { class: 'muted' }, r.path),
          h('span', { class: 'muted' }, [r.repos > 1 ? tp('{0} repo|{0} repos', r.repos) : null, tp('{0} fichier|{0} fichiers', r.files), since(r.at, Date.now())].filter(Boolean).join(' · '))),
        h('button', { class: 'link-button', on: { click: () => void this.survey(r.path, true) } }, t('Choisir les zones')),
        h('button', { class: 'link-button', title: t('Oublier ce dossier'), on: { click: () => {
          app.api.post<Session>('api/recent/forget', { path: r.path }).then((s) => s && this.welcome(s)).catch(report);
        } } }, t('Oublier'))));
    const cancel = sess?.ready ? h('button', { class: 'link-button', on: { click: () => this.hide() } }, t('Revenir à la carte')) : null;
    return h('div', { class: 'welcome' },
      h('div', { class: 'row' },
        h('button', { class: 'primary', on: { click: () => void this.pick() } }, t('Choisir un dossier…')),
        input, h('button', { on: { click: go } }, t('Ouvrir'))),
      h('p', { class: 'muted drop-hint' }, t('Ou déposez un dossier sur la fenêtre.')),
      recents.length ? h('div', null, h('h2', null, t('Dossiers récents')), h('ul', { class: 'recents' }, recents)) : null,
      cancel);
  }

  /// Opens the native folder picker.
  async pick(): Promise<void> {
    try {
      const r = await app.api.post<{ path?: string; cancelled?: boolean; error?: string; unavailable?: boolean }>('api/pick');
      if (r?.path) await this.survey(r.path);
      else if (r?.unavailable || r?.error) toast(r.error || t('Sélecteur indisponible'), true);
    } catch (err) {
      if (err instanceof Error && /429/.test(err.message)) return;
      report(err);
    }
  }

  /// Surveys a folder: with fewer than two areas it opens at once, otherwise the scope chooser
  /// shows.
  async survey(path: string, always = false): Promise<void> {
    let s: Survey;
    try {
      s = await app.api.json<Survey>('api/survey', { path });
    } catch (err) {
      toast(err instanceof Error && err.message ? err.message : t('Dossier illisible'), true);
      return;
    }
    if (!always && (s.areas?.length ?? 0) < 2) {
      await this.open(s.path, undefined);
      return;
    }
    this.scope(s);
  }

  private scope(s: Survey): void {
    const excluded = new Set(s.exclude ?? []);
    const boxes = s.areas.map((a) => {
      const box = h('input', { type: 'checkbox', checked: !excluded.has(a.rel), 'data-rel': a.rel });
      const depth = a.rel.split('/').length - 1;
      return h('label', { class: 'check area', style: `padding-left:${depth * 18}px` }, box, ' ', a.rel || '.',
        a.repo ? h('span', { class: 'tag' }, t('repo')) : a.repos > 1 ? h('span', { class: 'muted' }, ` · ${tp('{0} repo|{0} repos', a.repos)}`) : null);
    });
    this.show('scope', h('h1', null, s.name), h('p', { class: 'muted' }, s.path),
      h('p', null, t('Choisissez les zones à analyser.')),
      h('div', { class: 'areas' }, boxes),
      h('div', { class: 'row' },
        h('button', { class: 'primary', on: { click: () => {
          const off = boxes.map((l) => l.querySelector('input')!).filter((b) => !b.checked).map((b) => b.dataset.rel ?? '');
          this.mode = 'welcome';
          void this.open(s.path, off);
        } } }, t('Analyser')),
        h('button', { class: 'link-button', on: { click: () => { this.mode = 'welcome'; this.welcome(app.session); } } }, t('Annuler'))));
  }

  /// Starts the scan of a folder.
  async open(path: string, exclude: string[] | undefined): Promise<void> {
    this.forced = false;
    const params: Record<string, string> = { path };
    if (exclude) params.exclude = JSON.stringify(exclude);
    try {
      const sess = await app.api.post<Session>('api/open-folder', params);
      this.frames.clear();
      this.lastFetched = sess?.previews?.[0] ? sess.previews[0] - 1 : 0;
      if (sess) {
        app.session = sess;
        this.update(sess);
      }
    } catch (err) {
      toast(err instanceof Error && err.message ? err.message : t('Ouverture impossible'), true);
    }
  }

  private scanning(sess: Session): void {
    const sc = sess.scanning!;
    const rep = sess.progress;
    if (this.mode !== 'scanning') {
      this.show('scanning',
        h('h1', null, t('Analyse de {0}', sc.name)),
        h('p', { class: 'muted' }, sc.path),
        h('ol', { class: 'steps' }),
        h('div', { class: 'counters' }),
        h('div', { class: 'bar' }, h('div', { class: 'bar-fill' })),
        h('div', { class: 'bar-label' }),
        h('button', { class: 'link-button', on: { click: () => this.cancel() } }, t('Annuler')));
    }
    if (rep) this.progress(sess, rep);
    else this.progress(sess, { step: 0, files: 0, bytes: 0, repos: 0, units: 0, links: 0, done: 0, total: 0 });
  }

  /// Shows one progress report.
  progress(sess: Session, rep: Report): void {
    if (this.mode !== 'scanning') return;
    const steps = sess.steps ?? [];
    const list = this.root.querySelector('.steps')!;
    fill(list, steps.map((s, i) => h('li', { class: i < rep.step ? 'done' : i === rep.step ? 'current' : '' }, s)));
    const f = fraction(rep, sess.scanning?.expected_files ?? null);
    const bar = this.root.querySelector<HTMLElement>('.bar')!;
    bar.classList.toggle('indeterminate', f === undefined);
    bar.querySelector<HTMLElement>('.bar-fill')!.style.width = f === undefined ? '' : `${(f * 100).toFixed(1)}%`;
    fill(this.root.querySelector('.bar-label')!, progressLabel(rep, steps));
    this.counters = { files: rep.files, bytes: rep.bytes, repos: rep.repos, units: rep.units, links: rep.links };
    this.ease();
  }

  private ease(): void {
    if (this.easing !== undefined) return;
    const tick = (): void => {
      let moving = false;
      for (const k of Object.keys(this.counters) as (keyof typeof this.counters)[]) {
        const target = this.counters[k];
        const cur = this.shown[k];
        if (cur !== target) {
          moving = true;
          this.shown[k] = Math.abs(target - cur) < 2 ? target : cur + (target - cur) * 0.25;
        }
      }
      const box = this.root.querySelector('.counters');
      if (box) {
        const c = (n: number, forms: string): HTMLElement =>
          h('div', { class: 'counter' }, h('b', null, num(Math.round(n))), h('span', null, tp(forms, Math.round(n))));
        fill(box, c(this.shown.files, 'fichier lu|fichiers lus'), c(this.shown.bytes / 1024, 'Kio'), c(this.shown.repos, 'repo|repos'),
          c(this.shown.units, 'unité|unités'), c(this.shown.links, 'lien|liens'));
      }
      this.easing = moving ? window.setTimeout(tick, 50) : undefined;
    };
    tick();
  }

  cancel(): void {
    app.api.post('api/scan/cancel').catch(report);
  }

  /// Fetches the preview frames up to a sequence number.
  async fetchPreviews(upTo: number, first: number): Promise<void> {
    const from = Math.max(this.lastFetched + 1, first);
    for (let seq = from; seq <= upTo; seq++) {
      this.lastFetched = seq;
      try {
        const r = await fetch(`api/preview?seq=${seq}`, { cache: 'no-store' });
        if (!r.ok) continue;
        const step = Number(r.headers.get('X-Tiravelon-Step') ?? '0');
        const graph = (await r.json()) as GraphFile;
        if (graph?.schema === SCHEMA) this.frames.set(seq, { step, graph });
      } catch {
        // a frame that cannot be fetched is left out of the replay
      }
    }
  }

  /// Replays the fetched frames on the final map; `reveal` shows the given ids, `done` ends.
  async replay(final: GraphFile, steps: readonly string[], reveal: (ids: string[]) => void, hideAll: () => void): Promise<void> {
    const frames = [...this.frames.entries()].sort((a, b) => a[0] - b[0]).map(([, f]) => f);
    this.frames.clear();
    const scenes = replayScenes(final, frames, steps);
    if (!scenes.length) return;
    hideAll();
    this.mode = 'replay';
    this.root.hidden = false;
    const caption = h('div', { class: 'replay-caption' });
    fill(this.root, h('div', { class: 'replay' }, caption, h('div', { class: 'muted' }, t('Entrée ou Échap : passer'))));
    let skipped = false;
    let wake: (() => void) | undefined;
    this.skip = () => {
      skipped = true;
      wake?.();
    };
    const wait = (ms: number): Promise<void> => new Promise((r) => {
      wake = r;
      setTimeout(r, ms);
    });
    const edges = new Map(final.edges.map((e) => [e.id, e]));
    const parents = new Map(final.nodes.map((n) => [n.id, n.parent ?? '']));
    const onScreen = new Set<string>();
    const cards = (app.insights as { cards?: { unit: string; kind?: string }[] } | undefined)?.cards ?? [];
    const kinds = new Map(cards.map((c) => [c.unit, c.kind]));
    const kindOf = (id: string): string | undefined => kinds.get(id);
    for (const sc of scenes) {
      if (skipped) break;
      const started = Date.now();
      fill(caption, h('strong', null, sc.label), ' · ', sceneSummary(final, sc));
      const linked = new Set(sc.links.flatMap((id) => [edges.get(id)?.source ?? '', edges.get(id)?.target ?? '']));
      const nodes = [...sc.nodes].sort((a, b) => Number(linked.has(a)) - Number(linked.has(b)) || (parents.get(a)! < parents.get(b)! ? -1 : parents.get(a)! > parents.get(b)! ? 1 : 0));
      for (const id of nodes) {
        if (skipped) break;
        reveal([id]);
        onScreen.add(id);
        await wait(nodeStep(nodes.length));
      }
      for (const id of orderLinks(sc.links, edges, onScreen, kindOf)) {
        if (skipped) break;
        const e = edges.get(id);
        reveal([id, e?.source ?? '', e?.target ?? '']);
        if (e) {
          onScreen.add(e.source);
          onScreen.add(e.target);
        }
        await wait(linkStep(sc.links.length));
      }
      const least = 1200 + (sc.links.length ? 500 : 0);
      const left = least - (Date.now() - started);
      if (left > 0 && !skipped) await wait(left);
    }
    this.skip = undefined;
    reveal(final.nodes.map((n) => n.id).concat(final.edges.map((e) => e.id)));
    this.hide();
  }

  /// Handles Enter and Escape; true when the key was used.
  key(ev: KeyboardEvent): boolean {
    if (this.mode === 'replay' && (ev.key === 'Enter' || ev.key === 'Escape')) {
      this.skip?.();
      return true;
    }
    if (this.mode === 'scanning' && ev.key === 'Escape') {
      this.cancel();
      return true;
    }
    return false;
  }
}

/// The links of a scene breadth-first from their sources: sources already on screen first,
/// then sources of kind app or gateway, then sources no link of the frame reaches, then the rest.
export function orderLinks(ids: readonly string[], edges: Map<string, { source: string; target: string }>, onScreen: ReadonlySet<string>, kindOf: (id: string) => string | undefined = () => undefined): string[] {
  const bySource = new Map<string, string[]>();
  const reached = new Set<string>();
  for (const id of ids) {
    const e = edges.get(id);
    if (!e) continue;
    const list = bySource.get(e.source);
    if (list) list.push(id);
    else bySource.set(e.source, [id]);
    reached.add(e.target);
  }
  const prio = (src: string): number => {
    if (onScreen.has(src)) return 0;
    const kind = kindOf(src);
    if (kind === 'app' || kind === 'gateway') return 1;
    return reached.has(src) ? 3 : 2;
  };
  const sources = [...bySource.keys()].sort((a, b) => prio(a) - prio(b) || (a < b ? -1 : 1));
  const out: string[] = [];
  const seen = new Set<string>();
  const queue = [...sources];
  while (queue.length) {
    const src = queue.shift()!;
    if (seen.has(src)) continue;
    seen.add(src);
    for (const id of bySource.get(src) ?? []) {
      out.push(id);
      const tg = edges.get(id)?.target;
      if (tg && bySource.has(tg) && !seen.has(tg)) queue.unshift(tg);
    }
  }
  return out;
}
