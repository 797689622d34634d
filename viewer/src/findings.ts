// The anti-patterns list as the page reads it: each finding's triage key, its unit and whether
// it is test code, the filters, the grouping by rule, file and message, and the batch decisions.
// Pure functions only: no document, no network.
import { attrText, type Finding } from './graph';
import { isTestFinding, label, unitOf, type Model } from './model';

/// One entry of the rule catalogue of the server.
export interface RuleInfo {
  rule: string;
  severity: string;
  title: string;
  reading?: string;
  oracle?: string;
}

/// A triage decision; a key without one is still to sort.
export type Decision = 'a-corriger' | 'accepte' | 'faux-positif';
export const DECISIONS: readonly Decision[] = ['a-corriger', 'accepte', 'faux-positif'];
export const DECISION_LABELS: Record<Decision, string> = {
  'a-corriger': 'À corriger',
  accepte: 'Accepté',
  'faux-positif': 'Faux positif',
};
export const SEVERITY_LABELS: Record<string, string> = { haute: 'Élevé', moyenne: 'Moyen', basse: 'Faible' };

export type Decisions = Record<string, string>;

export interface Row {
  finding: Finding;
  key: string;
  unit: string | undefined;
  unitLabel: string;
  test: boolean;
  /// the rule's place in the catalogue, 99 when it is missing from it
  order: number;
}

/// The rule as the catalogue gives it, or a stand-in: severity "moyenne", its id as title.
export function ruleInfo(catalogue: ReadonlyMap<string, RuleInfo>, rule: string): RuleInfo {
  return catalogue.get(rule) ?? { rule, severity: 'moyenne', title: rule };
}

function bySubjectLine(a: Finding, b: Finding): number {
  if (a.subject !== b.subject) return a.subject < b.subject ? -1 : 1;
  return (a.evidence?.line ?? 0) - (b.evidence?.line ?? 0);
}

/// The triage key of every finding, in the map's order: its `key` attribute when it has one,
/// else rule, subject and message without digits; a key met again (findings taken by subject
/// then line) gets "#2", "#3"…
export function findingKeys(findings: readonly Finding[]): Map<Finding, string> {
  const seen = new Map<string, number>();
  const keys = new Map<Finding, string>();
  for (const f of [...findings].sort(bySubjectLine)) {
    const base = attrText(f.attrs, 'key') ?? `${f.rule}|${f.subject}|${f.message.replace(/\d+/g, '')}`;
    const n = (seen.get(base) ?? 0) + 1;
    seen.set(base, n);
    keys.set(f, n === 1 ? base : `${base}#${n}`);
  }
  return keys;
}

/// The rows of the page, sorted by the rule's place in the catalogue, then subject, then line.
export function buildRows(m: Model, rules: readonly RuleInfo[]): Row[] {
  const order = new Map(rules.map((r, i) => [r.rule, i]));
  const findings = m.graph.findings ?? [];
  const keys = findingKeys(findings);
  const rows = findings.map((f): Row => {
    const unit = unitOf(m, f.subject);
    return { finding: f, key: keys.get(f)!, unit, unitLabel: unit ? label(m, unit) : '', test: isTestFinding(m, f), order: order.get(f.rule) ?? 99 };
  });
  return rows.sort((a, b) => a.order - b.order || bySubjectLine(a.finding, b.finding));
}

export interface Filters {
  /// rules switched off
  off: ReadonlySet<string>;
  /// one unit, or every unit when undefined
  unit: string | undefined;
  /// "" for all, "a-trier" for undecided, or one decision
  status: string;
  hideTests: boolean;
}

export function defaultFilters(): Filters {
  return { off: new Set(), unit: undefined, status: '', hideTests: true };
}

/// The rows that the filters let through.
export function visibleRows(rows: readonly Row[], f: Filters, decisions: Decisions): Row[] {
  return rows.filter((r) => {
    if (f.off.has(r.finding.rule)) return false;
    if (f.unit !== undefined && r.unit !== f.unit) return false;
    if (f.hideTests && r.test) return false;
    const d = decisions[r.key] ?? '';
    if (f.status === 'a-trier') return d === '';
    return f.status === '' || d === f.status;
  });
}

/// The changes a batch button makes to a group: when every row already has the decision it is
/// withdrawn from all of them (the empty decision), otherwise all of them get it.
export function batch(rows: readonly Row[], decision: Decision, decisions: Decisions): Decisions {
  const all = rows.length > 0 && rows.every((r) => decisions[r.key] === decision);
  const out: Decisions = {};
  for (const r of rows) out[r.key] = all ? '' : decision;
  return out;
}

/// Decisions after a batch: withdrawn keys are removed.
export function applyDecisions(decisions: Decisions, changes: Decisions): Decisions {
  const next = { ...decisions };
  for (const [k, v] of Object.entries(changes)) {
    if (v) next[k] = v;
    else delete next[k];
  }
  return next;
}

export interface FileGroup {
  repo: string;
  path: string;
  rows: Row[];
}

export interface RuleGroup {
  rule: string;
  rows: Row[];
  files: FileGroup[];
}

/// Rows grouped by rule, then by file (repository and path), both in the rows' order.
export function groupRows(rows: readonly Row[]): RuleGroup[] {
  const rules = new Map<string, RuleGroup>();
  const files = new Map<string, FileGroup>();
  for (const r of rows) {
    let g = rules.get(r.finding.rule);
    if (!g) rules.set(r.finding.rule, (g = { rule: r.finding.rule, rows: [], files: [] }));
    g.rows.push(r);
    const ev = r.finding.evidence;
    const fk = `${r.finding.rule}\u0000${ev?.repo ?? ''}\u0000${ev?.path ?? ''}`;
    let fg = files.get(fk);
    if (!fg) {
      files.set(fk, (fg = { repo: ev?.repo ?? '', path: ev?.path ?? '', rows: [] }));
      g.files.push(fg);
    }
    fg.rows.push(r);
  }
  return [...rules.values()];
}

/// A message with its names (between backquotes) and numbers blurred, so that findings that
/// say the same thing about different names or counts fall together.
export function messageShape(message: string): string {
  return message.replace(/`[^`]*`/g, '…').replace(/\d+/g, '#');
}

export interface MessageGroup {
  /// the shape of the message, or undefined when the whole file forms one group
  shape: string | undefined;
  rows: Row[];
}

/// The findings of one file grouped by message shape; a file of more than 12 findings and more
/// than 4 shapes forms a single group.
export function messageGroups(rows: readonly Row[]): MessageGroup[] {
  const groups = new Map<string, Row[]>();
  for (const r of rows) {
    const s = messageShape(r.finding.message);
    const list = groups.get(s);
    if (list) list.push(r);
    else groups.set(s, [r]);
  }
  if (rows.length > 12 && groups.size > 4) return [{ shape: undefined, rows: [...rows] }];
  return [...groups].map(([shape, list]) => ({ shape, rows: list }));
}

/// The line numbers of a file group as its header lists them: the first 6, then "…+N".
export function lineList(rows: readonly Row[]): string {
  const lines = rows.map((r) => r.finding.evidence?.line ?? 0);
  const head = lines.slice(0, 6).join(', ');
  return lines.length > 6 ? `${head}…+${lines.length - 6}` : head;
}

/// The path a finding is exported under: the evidence path, behind the repository's name when
/// the map holds several repositories.
export function exportPath(m: Model, f: Finding): string {
  const path = f.evidence?.path ?? '';
  const repos = m.graph.nodes.filter((n) => n.type === 'repo').length;
  return repos > 1 ? `${(f.evidence?.repo ?? '').replace(/^repo:/, '')}/${path}` : path;
}
