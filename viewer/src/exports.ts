// The anti-patterns list written out: CSV for spreadsheets (every field quoted, inner quotes
// doubled, CR LF line ends, a byte-order mark so that spreadsheet programs read UTF-8) and
// SARIF 2.1.0 for code-scanning tools. Pure functions only.
import { DECISION_LABELS, exportPath, ruleInfo, type Decision, type Decisions, type RuleInfo, type Row } from './findings';
import { t } from './i18n';
import type { Model } from './model';

export const SARIF_SCHEMA = 'https://json.schemastore.org/sarif-2.1.0.json';

/// One CSV field: always quoted, inner double quotes doubled.
export function csvField(value: string | number): string {
  return `"${String(value).replace(/"/g, '""')}"`;
}

/// A CSV document: a byte-order mark, then each line of fields ended by CR LF.
export function csvDocument(lines: readonly (readonly (string | number)[])[]): string {
  return `\uFEFF${lines.map((l) => `${l.map(csvField).join(',')}\r\n`).join('')}`;
}

const CSV_COLUMNS = ['regle', 'titre', 'gravite', 'confiance', 'fichier', 'ligne', 'colonne', 'message', 'unite', 'tri'];

/// The CSV export of some rows.
export function findingsCsv(m: Model, rows: readonly Row[], catalogue: ReadonlyMap<string, RuleInfo>, decisions: Decisions): string {
  const lines = rows.map((r) => {
    const f = r.finding;
    const info = ruleInfo(catalogue, f.rule);
    return [f.rule, info.title, info.severity, f.confidence ?? '', exportPath(m, f), f.evidence?.line ?? '', f.evidence?.column ?? '',
      f.message, r.unitLabel, decisions[r.key] ?? ''];
  });
  return csvDocument([CSV_COLUMNS.map((c) => t(c)), ...lines]);
}

/// The SARIF level of a severity.
export function sarifLevel(severity: string): 'error' | 'warning' | 'note' {
  return severity === 'haute' ? 'error' : severity === 'moyenne' ? 'warning' : 'note';
}

/// The SARIF 2.1.0 document of some rows, as an object; `tool` names the program.
export function findingsSarif(m: Model, rows: readonly Row[], catalogue: ReadonlyMap<string, RuleInfo>, decisions: Decisions, tool: string): object {
  const ruleIndex = new Map<string, number>();
  const rules: object[] = [];
  for (const r of rows) {
    const id = r.finding.rule;
    if (ruleIndex.has(id)) continue;
    ruleIndex.set(id, rules.length);
    const info = ruleInfo(catalogue, id);
    rules.push({
      id,
      name: info.title,
      shortDescription: { text: info.title },
      fullDescription: { text: info.reading || info.title },
      defaultConfiguration: { level: sarifLevel(info.severity) },
      properties: info.oracle ? { oracle: info.oracle } : {},
    });
  }
  const results = rows.map((r) => {
    const f = r.finding;
    const info = ruleInfo(catalogue, f.rule);
    const decision = decisions[r.key];
    const result: Record<string, unknown> = {
      ruleId: f.rule,
      ruleIndex: ruleIndex.get(f.rule),
      level: sarifLevel(info.severity),
      message: { text: f.message },
      locations: [{
        physicalLocation: {
          artifactLocation: { uri: exportPath(m, f) },
          region: { startLine: Math.max(1, f.evidence?.line ?? 1), startColumn: Math.max(1, f.evidence?.column ?? 1) },
        },
      }],
      partialFingerprints: { 'tiravelon/v1': r.key },
      properties: { confidence: f.confidence ?? '' },
    };
    if (decision === 'accepte' || decision === 'faux-positif') {
      result.suppressions = [{ kind: 'external', status: 'accepted', justification: t(DECISION_LABELS[decision as Decision]) }];
    }
    return result;
  });
  return {
    $schema: SARIF_SCHEMA,
    version: '2.1.0',
    runs: [{ tool: { driver: { name: tool, rules } }, results }],
  };
}

/// The file name of an export: the target made safe for a file name, then the suffix.
export function exportName(target: string, suffix: string): string {
  return `${target.replace(/[^\p{L}\p{N}_.-]+/gu, '_')}${suffix}`;
}
