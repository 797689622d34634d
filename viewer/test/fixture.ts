// Small maps for the tests, built from short descriptions.
import type { GEdge, GNode, GraphFile } from '../src/graph';

let n = 0;

export function unit(repo: string, path: string, name = path.split('/').pop()!, attrs: Record<string, unknown> = {}): GNode {
  return { id: `unit:${repo}:${path}`, type: 'unit', name, parent: `repo:${repo}`, attrs: { path, ...attrs } };
}

export function file(u: GNode, rel: string, attrs: Record<string, unknown> = {}): GNode {
  const repo = u.id.split(':')[1];
  const base = (u.attrs?.path as string) || '';
  const path = base && base !== '.' ? `${base}/${rel}` : rel;
  return { id: `file:${repo}:${path}`, type: 'file', name: rel.split('/').pop()!, parent: u.id, attrs: { language: 'typescript', lines: 10, ...attrs } };
}

export function edge(type: string, source: string, target: string, extra: Partial<GEdge> = {}): GEdge {
  n += 1;
  return {
    id: `e${n}`, type, source, target, provenance: 'resolu',
    evidence: [{ repo: 'repo:r', path: 'x.ts', line: n, column: 1, hash: 'h' }], ...extra,
  };
}

export function graph(nodes: GNode[], edges: GEdge[] = [], extra: Partial<GraphFile> = {}): GraphFile {
  const repos = [...new Set(nodes.map((x) => x.parent).filter((p): p is string => !!p && p.startsWith('repo:')))];
  return {
    schema: 'tiravelon/graph@1', generator: 'test', target: 'cible',
    nodes: [...repos.map((id) => ({ id, type: 'repo', name: id.slice(5), attrs: { path: '.' } })), ...nodes],
    edges, unresolved: [], ...extra,
  };
}
