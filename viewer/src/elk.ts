// The layout engine, run in its web worker so that the page stays responsive.
import ELK from 'elkjs/lib/elk-api.js';
import workerUrl from 'elkjs/lib/elk-worker.min.js?url';
import type { ElkNode } from './layout';

let engine: { layout(g: ElkNode): Promise<ElkNode> } | undefined;

/// Lays a graph out in the worker; the worker starts on the first call.
export function runLayout(graph: ElkNode): Promise<ElkNode> {
  engine ??= new (ELK as unknown as new (o: { workerUrl: string }) => { layout(g: ElkNode): Promise<ElkNode> })({ workerUrl });
  return engine.layout(graph);
}
