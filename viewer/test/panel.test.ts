import { describe, expect, it } from 'vitest';
import { buildModel } from '../src/model';
import { clientCalls, linkSections, placeCount, splitRoute } from '../src/panel';
import { edge, file, graph, unit } from './fixture';
import type { GNode } from '../src/graph';

describe('side panel', () => {
  const api = unit('r', 'api');
  const web = unit('r', 'web');
  const wf = file(web, 'client.ts');
  const ep1: GNode = { id: 'endpoint:r:api:http:GET /b', type: 'endpoint', name: 'GET /b', parent: api.id };
  const ep2: GNode = { id: 'endpoint:r:api:http:* /a', type: 'endpoint', name: '* /a', parent: api.id };
  const db: GNode = { id: 'resource:r:db', type: 'resource', name: 'db' };
  const m = buildModel(graph([api, web, wf, ep1, ep2, db], [
    edge('calls', wf.id, ep1.id), edge('calls', wf.id, ep2.id), edge('calls', web.id, api.id),
    edge('uses', api.id, db.id), edge('depends_on', web.id, 'pkg:npm:react'), edge('depends_on', web.id, api.id),
    edge('deploys', wf.id, web.id), edge('exposes', api.id, ep1.id),
  ]));

  it('lists the link sections of a unit in their order, without client calls or packages', () => {
    const titles = (id: string) => linkSections(m, m.byId.get(id)!).map((s) => [s.title, s.rows.map((r) => r.other)]);
    expect(titles(web.id)).toEqual([
      ['Appelle', [api.id]],
      ['Dépend de (unités de la cible)', [api.id]],
      ['Construit ou déployé par', [wf.id]],
    ]);
    expect(titles(api.id).map((x) => x[0])).toEqual(['Utilise', 'Appelée par', 'Utilisée par (dépendance déclarée)']);
    expect(titles(db.id)).toEqual([['Utilisée par', [api.id]]]);
  });

  it('gives one row per other end and label, holding every link found between them', () => {
    const worker = unit('r', 'worker');
    const at = (path: string, line: number) => ({ evidence: [{ repo: 'repo:r', path, line, column: 3, hash: 'h' }] });
    const compose = edge('uses', worker.id, db.id, { rule: 'compose.env-host@1', attrs: { via: 'DATABASE_URL' }, ...at('docker-compose.yml', 7) });
    const k8s = edge('uses', worker.id, db.id, { rule: 'k8s.env-host@1', attrs: { via: 'DATABASE_URL' }, ...at('deploy/worker.yaml', 22) });
    const again = edge('uses', worker.id, db.id, { rule: 'helm.env-host@1', attrs: { via: 'DATABASE_URL' }, ...at('docker-compose.yml', 7) });
    const replica = edge('uses', worker.id, db.id, { rule: 'compose.env-host@1', attrs: { via: 'REPLICA_URL' }, ...at('docker-compose.yml', 8) });
    const mm = buildModel(graph([worker, db], [compose, k8s, replica, again]));
    const rows = linkSections(mm, worker)[0].rows;
    expect(rows.map((r) => [r.other, r.via, r.edges.map((e) => e.rule), placeCount(r.edges)])).toEqual([
      [db.id, 'DATABASE_URL', ['compose.env-host@1', 'k8s.env-host@1', 'helm.env-host@1'], 2],
      [db.id, 'REPLICA_URL', ['compose.env-host@1'], 1],
    ]);
  });

  it('gives an element without links no section', () => {
    const alone: GNode = { id: 'resource:r:cache', type: 'resource', name: 'cache' };
    expect(linkSections(buildModel(graph([alone])), alone)).toEqual([]);
  });

  it('sorts client calls by target then source', () => {
    expect(clientCalls(m, new Set([web.id])).map((e) => e.target)).toEqual([ep2.id, ep1.id]);
    expect(clientCalls(m, new Set([api.id]))).toEqual([]);
  });

  it('reads a route name, "*" as ANY', () => {
    expect(splitRoute('* /healthz')).toEqual({ verb: 'ANY', path: '/healthz' });
    expect(splitRoute('shop.billing.Invoices/GetInvoice')).toEqual({ verb: '', path: 'shop.billing.Invoices/GetInvoice' });
  });
});
