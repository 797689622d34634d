import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import Ajv from 'ajv-draft-04';
import { describe, expect, it } from 'vitest';
import { csvDocument, csvField, findingsCsv, findingsSarif } from '../src/exports';
import {
  batch, buildRows, findingKeys, groupRows, lineList, messageGroups, visibleRows, defaultFilters, applyDecisions, type RuleInfo,
} from '../src/findings';
import type { Finding } from '../src/graph';
import { buildModel } from '../src/model';
import { file, graph, unit } from './fixture';

function finding(rule: string, subject: string, message: string, line: number, path = 'api/x.ts', extra: Partial<Finding> = {}): Finding {
  return { rule, subject, message, confidence: 'haute', evidence: { repo: 'repo:r', path, line, column: 3, hash: 'h' }, ...extra };
}

const api = unit('r', 'api');
const tests = unit('r', 'tests/e2e');
const fx = file(api, 'x.ts');
const rules: RuleInfo[] = [
  { rule: 'b.rule@1', severity: 'haute', title: 'Règle B', reading: 'Pourquoi B', oracle: 'compilateur' },
  { rule: 'a.rule@1', severity: 'basse', title: 'Règle A' },
];
const catalogue = new Map(rules.map((r) => [r.rule, r]));

describe('finding keys and rows', () => {
  it('gives repeated keys a running suffix, in subject then line order', () => {
    const f1 = finding('a.rule@1', fx.id, 'fonction de 120 lignes', 9);
    const f2 = finding('a.rule@1', fx.id, 'fonction de 80 lignes', 4);
    const f3 = finding('a.rule@1', fx.id, 'autre', 1, 'api/x.ts', { attrs: { key: 'fixe' } });
    const keys = findingKeys([f1, f2, f3]);
    expect(keys.get(f2)).toBe(`a.rule@1|${fx.id}|fonction de  lignes`);
    expect(keys.get(f1)).toBe(`a.rule@1|${fx.id}|fonction de  lignes#2`);
    expect(keys.get(f3)).toBe('fixe');
  });

  it('orders rows by catalogue place (missing rules last), subject and line; marks test code', () => {
    const m = buildModel(graph([api, tests, fx], [], { findings: [
      finding('z.unknown@1', fx.id, 'm', 1),
      finding('a.rule@1', fx.id, 'm', 5),
      finding('b.rule@1', tests.id, 'm', 2, 'tests/e2e/a.ts'),
      finding('a.rule@1', fx.id, 'n', 2),
    ] }));
    const rows = buildRows(m, rules);
    expect(rows.map((r) => `${r.finding.rule}:${r.finding.evidence.line}`)).toEqual(['b.rule@1:2', 'a.rule@1:2', 'a.rule@1:5', 'z.unknown@1:1']);
    expect(rows.map((r) => r.test)).toEqual([true, false, false, false]);
    expect(rows[1].unitLabel).toBe('api');
  });
});

describe('filters and batches', () => {
  const m = buildModel(graph([api, fx], [], { findings: [finding('a.rule@1', fx.id, 'm', 1), finding('a.rule@1', fx.id, 'n', 2)] }));
  const rows = buildRows(m, rules);

  it('withdraws a decision that every row of the group has, and gives it to all otherwise', () => {
    const all = { [rows[0].key]: 'accepte', [rows[1].key]: 'accepte' };
    expect(batch(rows, 'accepte', all)).toEqual({ [rows[0].key]: '', [rows[1].key]: '' });
    const one = { [rows[0].key]: 'accepte' };
    expect(batch(rows, 'accepte', one)).toEqual({ [rows[0].key]: 'accepte', [rows[1].key]: 'accepte' });
    expect(applyDecisions(all, { [rows[0].key]: '' })).toEqual({ [rows[1].key]: 'accepte' });
  });

  it('the status "to sort" hides the rows a batch just decided', () => {
    const decided = applyDecisions({}, batch(rows.slice(0, 1), 'a-corriger', {}));
    const f = { ...defaultFilters(), status: 'a-trier' };
    expect(visibleRows(rows, f, decided)).toEqual([rows[1]]);
    expect(visibleRows(rows, { ...defaultFilters(), status: 'a-corriger' }, decided)).toEqual([rows[0]]);
    expect(visibleRows(rows, { ...defaultFilters(), off: new Set(['a.rule@1']) }, decided)).toEqual([]);
  });
});

describe('grouping', () => {
  it('folds one message about names and counts repeated five times into one group', () => {
    const list = [3, 8, 13, 21, 34].map((l, i) => finding('a.rule@1', fx.id, `\`f${i}\` fait ${l * 10} lignes`, l));
    list.push(finding('a.rule@1', fx.id, 'tout autre chose', 50));
    const m = buildModel(graph([api, fx], [], { findings: list }));
    const [rule] = groupRows(buildRows(m, rules));
    expect(rule.files).toHaveLength(1);
    const groups = messageGroups(rule.files[0].rows);
    expect(groups.map((g) => [g.shape, g.rows.length])).toEqual([['… fait # lignes', 5], ['tout autre chose', 1]]);
    expect(lineList(rule.files[0].rows)).toBe('3, 8, 13, 21, 34, 50');
  });

  it('a file with more than 12 findings of more than 4 shapes forms one group; lines beyond 6 are counted', () => {
    const list = Array.from({ length: 13 }, (_, i) => finding('a.rule@1', fx.id, `forme ${'x'.repeat(i % 5)}`, i + 1));
    const m = buildModel(graph([api, fx], [], { findings: list }));
    const rows = groupRows(buildRows(m, rules))[0].files[0].rows;
    expect(messageGroups(rows)).toEqual([{ shape: undefined, rows }]);
    expect(lineList(rows)).toBe('1, 2, 3, 4, 5, 6…+7');
  });
});

describe('exports', () => {
  const web = unit('s', 'web');
  const fw = file(web, 'app.ts');
  const fs = [
    finding('b.rule@1', fx.id, 'le "client" appelle', 4),
    finding('a.rule@1', fx.id, 'note', 7),
    { ...finding('z.unknown@1', fw.id, 'ailleurs', 2, 'web/app.ts'), evidence: { repo: 'repo:s', path: 'web/app.ts', line: 2, column: 1, hash: 'h' } },
  ];
  const m = buildModel(graph([api, fx, web, fw], [], { findings: fs }));
  const rows = buildRows(m, rules);
  const decisions = { [rows[0].key]: 'faux-positif', [rows[1].key]: 'a-corriger' };

  it('quotes every CSV field, doubles inner quotes, ends lines with CR LF and starts with a byte-order mark', () => {
    expect(csvField('a "b", c')).toBe('"a ""b"", c"');
    expect(csvDocument([['x', 1], ['y\nz', '']])).toBe('\uFEFF"x","1"\r\n"y\nz",""\r\n');
    const text = findingsCsv(m, rows, catalogue, decisions);
    const lines = text.split('\r\n');
    expect(lines[0]).toBe('\uFEFF"regle","titre","gravite","confiance","fichier","ligne","colonne","message","unite","tri"');
    expect(lines[1]).toBe('"b.rule@1","Règle B","haute","haute","r/api/x.ts","4","3","le ""client"" appelle","api","faux-positif"');
    expect(lines[3]).toBe('"z.unknown@1","z.unknown@1","moyenne","haute","s/web/app.ts","2","1","ailleurs","web",""');
    expect(lines[4]).toBe('');
  });

  it('builds a SARIF 2.1.0 log that the schema accepts, with suppressions for accepted and false findings only', () => {
    const log = findingsSarif(m, rows, catalogue, decisions, 'Tiravelon') as {
      runs: { tool: { driver: { rules: { id: string; fullDescription: { text: string }; properties: object }[] } }; results: Record<string, unknown>[] }[];
    };
    const schema = JSON.parse(readFileSync(fileURLToPath(new URL('./sarif-2.1.0.schema.json', import.meta.url)), 'utf8'));
    const ajv = new Ajv({ allErrors: true, strict: false, validateFormats: false, unicodeRegExp: false });
    const validate = ajv.compile(schema);
    expect(validate(log), JSON.stringify(validate.errors)).toBe(true);
    expect(validate({ ...log, runs: [{ results: [] }] })).toBe(false);
    const run = log.runs[0];
    expect(run.tool.driver.rules.map((r) => r.id)).toEqual(['b.rule@1', 'a.rule@1', 'z.unknown@1']);
    expect(run.tool.driver.rules[0].properties).toEqual({ oracle: 'compilateur' });
    expect(run.tool.driver.rules[1].fullDescription.text).toBe('Règle A');
    expect(run.results.map((r) => [r.ruleIndex, r.level])).toEqual([[0, 'error'], [1, 'note'], [2, 'warning']]);
    expect(run.results[0].suppressions).toEqual([{ kind: 'external', status: 'accepted', justification: 'Faux positif' }]);
    expect(run.results[1].suppressions).toBeUndefined();
    expect(run.results[0].partialFingerprints).toEqual({ 'tiravelon/v1': rows[0].key });
  });
});
