// The page's calls to the local server: JSON requests with retries of busy answers, requests
// that a newer one of the same key replaces, and POSTs.
import { t } from './i18n';

/// A request replaced by a newer one of the same key: it ends silently.
export class Superseded extends Error {
  constructor() {
    super('superseded');
  }
}

/// A failure to show to the user, with the server's own text when it sent one.
export class ApiError extends Error {}

export type Fetch = (input: string, init?: RequestInit) => Promise<Response>;

export interface Client {
  json<T>(route: string, params?: Record<string, string | number>, key?: string): Promise<T>;
  post<T>(route: string, params?: Record<string, string | number>, body?: unknown): Promise<T | undefined>;
  cancelAll(): void;
}

/// The address of a route with its query parameters.
export function address(route: string, params: Record<string, string | number> = {}): string {
  const q = Object.entries(params).map(([k, v]) => `${encodeURIComponent(k)}=${encodeURIComponent(String(v))}`);
  return q.length ? `${route}?${q.join('&')}` : route;
}

const UNAVAILABLE = "Outil indisponible : rouvrez le dossier depuis l'application";

/// Milliseconds to wait before retry number `i` (0 for the first) of a busy answer.
export const retryDelay = (i: number): number => 250 + 150 * i;

async function readJson(r: Response): Promise<unknown> {
  let body: unknown;
  try {
    body = await r.json();
  } catch {
    throw new ApiError(t(UNAVAILABLE));
  }
  if (!r.ok) {
    const err = body && typeof body === 'object' ? (body as { error?: unknown }).error : undefined;
    throw new ApiError(typeof err === 'string' && err ? err : t('Erreur {0}', r.status));
  }
  return body;
}

export function client(
  fetchFn: Fetch = (i, o) => fetch(i, o),
  sleep: (ms: number) => Promise<void> = (ms) => new Promise((r) => setTimeout(r, ms)),
): Client {
  const pending = new Map<string, AbortController>();
  const all = new Set<AbortController>();
  return {
    async json<T>(route: string, params: Record<string, string | number> = {}, key?: string): Promise<T> {
      const ctl = new AbortController();
      if (key) {
        pending.get(key)?.abort();
        pending.set(key, ctl);
      }
      all.add(ctl);
      try {
        for (let attempt = 0; ; attempt++) {
          let r: Response;
          try {
            r = await fetchFn(address(route, params), { cache: 'no-store', signal: ctl.signal });
          } catch {
            if (ctl.signal.aborted) throw new Superseded();
            throw new ApiError(t(UNAVAILABLE));
          }
          if (ctl.signal.aborted) throw new Superseded();
          if (r.status === 429 && attempt < 8) {
            await sleep(retryDelay(attempt));
            if (ctl.signal.aborted) throw new Superseded();
            continue;
          }
          const body = await readJson(r);
          if (ctl.signal.aborted) throw new Superseded();
          return body as T;
        }
      } finally {
        all.delete(ctl);
        if (key && pending.get(key) === ctl) pending.delete(key);
      }
    },
    async post<T>(route: string, params: Record<string, string | number> = {}, body?: unknown): Promise<T | undefined> {
      const init: RequestInit = { method: 'POST', cache: 'no-store' };
      if (body !== undefined) {
        init.body = JSON.stringify(body);
        init.headers = { 'Content-Type': 'application/json' };
      }
      let r: Response;
      try {
        r = await fetchFn(address(route, params), init);
      } catch {
        throw new ApiError(t(UNAVAILABLE));
      }
      if (r.status === 204) return undefined;
      return (await readJson(r)) as T;
    },
    cancelAll(): void {
      for (const c of all) c.abort();
      all.clear();
      pending.clear();
    },
  };
}
