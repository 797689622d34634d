import { afterEach, describe, expect, it } from 'vitest';
import { setLang } from '../src/i18n';
import { impactMarkdown, impactSummary, type ImpactAnswer } from '../src/impactwords';
import { diffAsk, lanes, relativeTime, revLabel, type Commit } from '../src/revisions';

afterEach(() => setLang('fr'));

const ev = { repo: 'repo:shop', path: 'web/app.ts', line: 12, column: 1, hash: 'h' };

describe('impact wording', () => {
  const ans: ImpactAnswer = {
    target: 'unit:shop:api', name: 'api', kind: 'unit', precise: true,
    hits: [
      { unit: 'unit:shop:web', name: 'web', depth: 1, what: 'appelle GET /orders', through: 'unit:shop:api', test: false, evidence: [ev] },
      { unit: 'unit:shop:e2e', name: 'e2e', depth: 1, what: 'appelle GET /orders', through: 'unit:shop:api', test: true },
      { unit: 'unit:shop:bff', name: 'bff', depth: 2, what: 'importe web', through: 'unit:shop:web', test: false },
    ],
  };

  it('leaves test hits out unless asked and counts direct and knock-on hits', () => {
    const two = { ...ans, hits: ans.hits.slice(0, 2) };
    expect(impactSummary(two, false)).toMatchObject({ units: 1, direct: 1, rebound: 0, testsLeft: 1 });
    expect(impactSummary(ans, true)).toMatchObject({ units: 3, direct: 2, rebound: 1, testsLeft: 0 });
  });

  it('copies a Markdown list with the depth note and the evidence', () => {
    const shown = impactSummary(ans, false).shown;
    expect(impactMarkdown('api', shown)).toBe(
      "### Impact d'un changement de api\n\n- **web** appelle GET /orders — `shop/web/app.ts:12`\n- (niveau 2) **bff** importe web\n");
    expect(impactMarkdown('api', [])).toBe("### Impact d'un changement de api\n\nRien dans la cible ne dépend de cet élément.\n");
  });
});

describe('changes', () => {
  const now = new Date(2024, 2, 15, 10, 0, 0);
  const all = ['shop', 'tools'];

  it.each([
    ['uncommitted', {}, { base: 'HEAD', head: '', repos: [] }],
    ['7', {}, { base: 'depuis:2024-03-08', head: '', repos: [] }],
    ['30', { ticked: ['tools'] }, { base: 'depuis:2024-02-14', head: '', repos: ['tools'] }],
    ['date', { date: '2030-01-01' }, { base: 'depuis:2024-03-15', head: '', repos: [] }],
    ['rev', { from: { rev: 'main' } }, { base: 'main', head: '', repos: [] }],
    ['rev', { from: { rev: 'a'.repeat(40), repo: 'tools' }, to: { rev: 'v1' } }, { base: 'a'.repeat(40), head: 'v1', repos: ['tools'] }],
    ['rev', { from: { rev: 'a1', repo: 'shop' }, to: { rev: 'b2', repo: 'tools' } }, 'Les deux commits choisis sont dans des repos différents.'],
    ['rev', {}, "Choisissez un point de départ dans l'historique."],
    ['7', { ticked: [] }, 'Choisissez au moins un repo.'],
  ] as const)('mode %s with %j asks %j', (mode, extra, expected) => {
    expect(diffAsk(mode, { now, date: '', ticked: all, all, ...extra })).toEqual(expected);
  });

  it('words a base and a head', () => {
    expect(revLabel('depuis:2024-03-08')).toBe('état au 8 mars 2024');
    expect(revLabel('HEAD')).toBe('dernier commit');
    expect(revLabel('0123456789abcdef0123456789abcdef01234567')).toBe('commit 0123456');
    expect(revLabel('arbre de travail')).toBe('code actuel');
    setLang('en');
    expect(revLabel('depuis:2024-03-08')).toBe('state on March 8, 2024');
  });

  it('draws a merge on two lanes; a parent keeps the lane a child reserved for it', () => {
    const c = (id: string, ...parents: string[]): Commit => ({ id, parents, summary: '', author: '', time: 0, refs: [] });
    // m merges b into a; b and a both come from r.
    expect(lanes([c('m', 'a', 'b'), c('b', 'r'), c('a', 'r'), c('r')])).toEqual([
      { lane: 0, width: 1 }, { lane: 1, width: 2 }, { lane: 0, width: 2 }, { lane: 1, width: 2 },
    ]);
  });

  it.each([[30, 'il y a 30 s'], [300, 'il y a 5 min'], [7200, 'il y a 2 h'], [3 * 86400, 'il y a 3 j'], [65 * 86400, 'il y a 2 mois'], [800 * 86400, 'il y a 2 ans']])(
    '%i seconds ago reads %s', (d, text) => {
      expect(relativeTime(1_000_000_000 - d, 1_000_000_000)).toBe(text);
    });
});
