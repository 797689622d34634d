// The impact of a change as the pages word it: which hits are shown, how many are direct or by
// rebound, and the Markdown list the user copies into a pull request. Pure functions only.
import type { Evidence } from './graph';
import { t } from './i18n';

export interface ImpactHit {
  unit: string;
  name: string;
  depth: number;
  what: string;
  through: string;
  test: boolean;
  evidence?: Evidence[];
}

export interface ImpactAnswer {
  target: string;
  name: string;
  kind: string;
  unit?: string;
  precise: boolean;
  hits: ImpactHit[];
}

export interface ImpactSummary {
  /// the hits shown
  shown: ImpactHit[];
  /// hits shown, each a unit touched
  units: number;
  direct: number;
  rebound: number;
  /// test hits left out
  testsLeft: number;
}

/// The hits shown (test code left out unless asked for) and their counts.
export function impactSummary(ans: ImpactAnswer, withTests = true): ImpactSummary {
  const hits = Array.isArray(ans.hits) ? ans.hits : [];
  const shown = withTests ? hits : hits.filter((x) => !x.test);
  const direct = shown.filter((x) => x.depth <= 1).length;
  return { shown, units: shown.length, direct, rebound: shown.length - direct, testsLeft: hits.length - shown.length };
}

/// An evidence line as repository/path:line.
export function place(e: Evidence): string {
  return `${e.repo.replace(/^repo:/, '')}/${e.path}:${e.line}`;
}

/// The Markdown list of an impact, for a pull request's description.
export function impactMarkdown(name: string, hits: readonly ImpactHit[]): string {
  const lines = [`### ${t("Impact d'un changement de {0}", name)}`, ''];
  if (!hits.length) lines.push(t('Rien dans la cible ne dépend de cet élément.'));
  for (const x of hits) {
    const depth = x.depth > 1 ? `${t('(niveau {0})', x.depth)} ` : '';
    const ev = x.evidence?.[0];
    lines.push(`- ${depth}**${x.name}** ${x.what}${ev ? ` — \`${place(ev)}\`` : ''}`);
  }
  return `${lines.join('\n')}\n`;
}
