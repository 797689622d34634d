// The state the page shares between its screens, and the small services every screen uses:
// toasts, the activity log, local storage and the pages that hash routes lead to.
import { client, Superseded, type Client } from './api';
import { h, fill } from './dom';
import type { GraphFile } from './graph';
import { t, tp } from './i18n';
import { defaultOptions, type Model, type ViewOptions } from './model';
import type { Session } from './progress';

export interface LogEntry {
  at: number;
  kind: string;
  message: string;
  seq?: number;
  local?: boolean;
}

export type Selection =
  | { kind: 'node'; id: string }
  | { kind: 'stroke'; id: string };

/// A screen reached by a hash route other than the map.
export interface Page {
  /// the first segment of its hash ("accueil" for "#/accueil")
  route: string;
  /// the rail's label
  label: string;
  /// draws the page into `root`; `arg` is the rest of the hash
  render(root: HTMLElement, arg: string): void;
  /// the count shown on its rail button, if any
  badge?(): string | undefined;
}

export const app = {
  api: client() as Client,
  /// true when the page was served by the local server (it answered the session view)
  served: false,
  session: undefined as Session | undefined,
  graph: undefined as GraphFile | undefined,
  model: undefined as Model | undefined,
  insights: undefined as unknown,
  opts: defaultOptions() as ViewOptions,
  selected: undefined as Selection | undefined,
  log: [] as LogEntry[],
  seenSeq: new Set<number>(),
  localBusy: 0,
  connected: true,
  pages: new Map<string, Page>(),
  /// called whenever the map model changes
  onModel: [] as (() => void)[],
  /// called whenever the activity changes
  onActivity: [] as (() => void)[],
};

/// Adds a page reached by "#/" + its route.
export function registerPage(p: Page): void {
  app.pages.set(p.route, p);
}

// ---- storage ----

export function stored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function store(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // storage may be off; the page then forgets the choice
  }
}

const hiddenKey = (target: string): string => `tiravelon-hidden:${target}`;

/// The hidden units stored for a target.
export function storedHidden(target: string): Set<string> {
  try {
    const v: unknown = JSON.parse(stored(hiddenKey(target)) ?? '[]');
    return new Set(Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);
  } catch {
    return new Set();
  }
}

export function storeHidden(target: string, hidden: ReadonlySet<string>): void {
  store(hiddenKey(target), JSON.stringify([...hidden].sort()));
}

// ---- toasts ----

let toasts: HTMLElement | undefined;

/// Shows a message for 2.5 seconds.
export function toast(message: string, error = false): void {
  toasts ??= document.body.appendChild(h('div', { class: 'toasts', role: 'status' }));
  const el = h('div', { class: error ? 'toast error' : 'toast' }, message);
  toasts.appendChild(el);
  setTimeout(() => el.remove(), 2500);
}

/// Shows a failed request's message, unless a newer request replaced it.
export function report(err: unknown): void {
  if (err instanceof Superseded) return;
  toast(err instanceof Error ? err.message : String(err), true);
}

// ---- activity ----

/// Adds an entry to the activity; a server entry already seen is ignored.
export function addLog(e: LogEntry): void {
  if (e.seq !== undefined) {
    if (app.seenSeq.has(e.seq)) return;
    app.seenSeq.add(e.seq);
  }
  app.log.push(e);
  if (app.log.length > 200) app.log.splice(0, app.log.length - 200);
  for (const f of app.onActivity) f();
}

/// Runs a long request with a local "busy" entry in the activity.
export async function busy<T>(message: string, work: () => Promise<T>): Promise<T> {
  app.localBusy += 1;
  addLog({ at: Date.now(), kind: 'busy', message, local: true });
  try {
    return await work();
  } finally {
    app.localBusy -= 1;
    for (const f of app.onActivity) f();
  }
}

/// True while the activity button spins: a local request is pending, or the last server entry
/// says work has started.
export function activityBusy(): boolean {
  if (app.localBusy > 0) return true;
  for (let i = app.log.length - 1; i >= 0; i--) {
    const e = app.log[i];
    if (e.seq !== undefined) return e.kind === 'busy';
  }
  return false;
}

export function timeOfDay(at: number): string {
  const d = new Date(at);
  const two = (n: number): string => String(n).padStart(2, '0');
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

/// Draws the activity panel: the count of events, then the newest 80 first.
export function drawActivity(panel: HTMLElement): void {
  const entries = app.log.slice(-80).reverse();
  fill(
    panel,
    h('div', { class: 'activity-head' }, tp('{0} événement|{0} événements', app.log.length)),
    entries.length
      ? h('ul', { class: 'activity-list' }, entries.map((e) =>
          h('li', { class: `log-${e.kind}` }, h('time', null, timeOfDay(e.at)), ' ', e.message)))
      : h('p', { class: 'muted' }, t('Rien pour l\'instant.')),
  );
}
