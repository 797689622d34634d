// What the changes screen computes before and after asking the server: the base of each mode,
// the choice of revisions, the wording of a base or head, the lanes of the history graph and
// relative times. Pure functions only; dates are the person's local dates.
import { lang, t, tp } from './i18n';

export type DiffMode = 'uncommitted' | '7' | '30' | 'date' | 'rev';
export const DIFF_MODES: readonly [DiffMode, string][] = [
  ['uncommitted', 'Modifications non commitées'],
  ['7', 'Il y a 7 jours'],
  ['30', 'Il y a 30 jours'],
  ['date', 'Depuis une date'],
  ['rev', "Choisir dans l'historique"],
];

const two = (n: number): string => String(n).padStart(2, '0');

/// The local date of a moment, YYYY-MM-DD.
export function localDate(d: Date): string {
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

/// The local date `days` days before `now`.
export function daysBefore(now: Date, days: number): string {
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() - days, 12);
  return localDate(d);
}

/// A revision chosen in the picker: a commit of one repository, or a branch or tag name that
/// stands for every repository that has it.
export interface Pick {
  rev: string;
  /// the repository of a commit; undefined for a ref name
  repo?: string;
}

export interface DiffAsk {
  base: string;
  head: string;
  repos: string[];
}

/// What to send for a mode, or the message that refuses it. `ticked` are the repositories
/// ticked, `all` every repository.
export function diffAsk(mode: DiffMode, opts: { now: Date; date: string; from?: Pick; to?: Pick; ticked: readonly string[]; all: readonly string[] }): DiffAsk | string {
  if (!opts.ticked.length) return t('Choisissez au moins un repo.');
  let repos = opts.ticked.length === opts.all.length ? [] : [...opts.ticked];
  const today = localDate(opts.now);
  switch (mode) {
    case 'uncommitted':
      return { base: 'HEAD', head: '', repos };
    case '7':
    case '30':
      return { base: `depuis:${daysBefore(opts.now, Number(mode))}`, head: '', repos };
    case 'date':
      return { base: `depuis:${opts.date && opts.date < today ? opts.date : today}`, head: '', repos };
    case 'rev': {
      const { from, to } = opts;
      if (!from) return t("Choisissez un point de départ dans l'historique.");
      if (from.repo && to?.repo && from.repo !== to.repo) return t('Les deux commits choisis sont dans des repos différents.');
      const repo = from.repo ?? to?.repo;
      if (repo) repos = [repo];
      return { base: from.rev, head: to?.rev ?? '', repos };
    }
  }
}

/// A date YYYY-MM-DD in long form for the page's language.
export function longDate(date: string): string {
  const [y, m, d] = date.split('-').map(Number);
  if (!y || !m || !d) return date;
  return new Intl.DateTimeFormat(lang() === 'fr' ? 'fr-FR' : 'en-US', { dateStyle: 'long' }).format(new Date(y, m - 1, d, 12));
}

const WORKING_TREE = new Set(['', 'arbre de travail', 'working tree']);

/// How a base or head of a comparison reads.
export function revLabel(rev: string): string {
  if (rev.startsWith('depuis:')) return t('état au {0}', longDate(rev.slice('depuis:'.length)));
  if (rev === 'HEAD') return t('dernier commit');
  if (/^[0-9a-f]{40,64}$/i.test(rev)) return `${t('commit')} ${rev.slice(0, 7)}`;
  if (WORKING_TREE.has(rev)) return t('code actuel');
  return rev;
}

export interface Commit {
  id: string;
  parents: string[];
  summary: string;
  author: string;
  time: number;
  refs: [string, string][];
}

/// The lane of each commit of a history listed newest first, and the number of lanes in use
/// on its row.
export function lanes(commits: readonly Commit[]): { lane: number; width: number }[] {
  const reserved: (string | undefined)[] = [];
  const firstFree = (): number => {
    const i = reserved.findIndex((x) => x === undefined);
    return i < 0 ? reserved.length : i;
  };
  const out: { lane: number; width: number }[] = [];
  for (const c of commits) {
    let lane = reserved.indexOf(c.id);
    if (lane < 0) lane = firstFree();
    for (let i = 0; i < reserved.length; i++) if (reserved[i] === c.id) reserved[i] = undefined;
    const width = Math.max(reserved.length, lane + 1);
    c.parents.forEach((p, i) => {
      if (reserved.includes(p)) return;
      if (i === 0 && reserved[lane] === undefined) reserved[lane] = p;
      else reserved[firstFree()] = p;
    });
    while (reserved.length && reserved[reserved.length - 1] === undefined) reserved.pop();
    out.push({ lane, width });
  }
  return out;
}

/// A past moment relative to now: seconds, minutes, hours, days under 30 days, months under a
/// year, then years.
export function relativeTime(seconds: number, nowSeconds: number): string {
  const d = Math.max(0, nowSeconds - seconds);
  if (d < 60) return t('il y a {0} s', Math.floor(d));
  if (d < 3600) return t('il y a {0} min', Math.floor(d / 60));
  if (d < 86400) return t('il y a {0} h', Math.floor(d / 3600));
  if (d < 30 * 86400) return tp('il y a {0} j|il y a {0} j', Math.floor(d / 86400));
  if (d < 365 * 86400) return tp('il y a {0} mois|il y a {0} mois', Math.floor(d / (30 * 86400)));
  return tp('il y a {0} an|il y a {0} ans', Math.floor(d / (365 * 86400)));
}

/// A changed package: "ajouté" with its new version, "retiré" with its old one, or the old and
/// new versions joined by an arrow.
export function packageChange(p: { from?: string; to?: string }): string {
  if (p.from === undefined) return `${t('ajouté')} ${p.to ?? ''}`.trim();
  if (p.to === undefined) return `${t('retiré')} ${p.from}`;
  return `${p.from} → ${p.to}`;
}
