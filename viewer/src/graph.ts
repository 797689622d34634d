// The records of the map file, as the scanner writes them.

export interface Evidence {
  repo: string;
  commit?: string;
  path: string;
  line: number;
  column: number;
  hash: string;
}

export type Attrs = Record<string, unknown>;

export interface GNode {
  id: string;
  type: string;
  name: string;
  parent?: string;
  attrs?: Attrs;
}

export interface GEdge {
  id: string;
  type: string;
  source: string;
  target: string;
  provenance: string;
  rule?: string;
  confidence?: string;
  attrs?: Attrs;
  evidence: Evidence[];
}

export interface Finding {
  rule: string;
  subject: string;
  message: string;
  confidence: string;
  attrs?: Attrs;
  evidence: Evidence;
}

export interface Unresolved {
  kind: string;
  detail: string;
  evidence: Evidence;
}

export interface GraphFile {
  schema: string;
  generator: string;
  target: string;
  nodes: GNode[];
  edges: GEdge[];
  unresolved: Unresolved[];
  findings?: Finding[];
}

export const SCHEMA = 'tiravelon/graph@1';

/// The text of attribute `key`, or undefined when it is missing or not a text.
export function attrText(attrs: Attrs | undefined, key: string): string | undefined {
  const v = attrs?.[key];
  return typeof v === 'string' ? v : undefined;
}

/// The number of attribute `key`, or undefined when it is missing or not a number.
export function attrNum(attrs: Attrs | undefined, key: string): number | undefined {
  const v = attrs?.[key];
  return typeof v === 'number' && Number.isFinite(v) ? v : undefined;
}

/// The texts of a list attribute; any other kind of value counts as no list.
export function attrList(attrs: Attrs | undefined, key: string): string[] {
  const v = attrs?.[key];
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
}
