import { describe, expect, it } from 'vitest';
import { address, ApiError, client, retryDelay, Superseded, type Fetch } from '../src/api';

const json = (status: number, body: unknown): Response => new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

function scripted(answers: (Response | Error)[]): { fetch: Fetch; calls: string[]; waits: number[]; sleep: (ms: number) => Promise<void> } {
  const calls: string[] = [];
  const waits: number[] = [];
  return {
    calls,
    waits,
    sleep: async (ms) => void waits.push(ms),
    fetch: async (url) => {
      calls.push(url);
      const a = answers.shift();
      if (!a) throw new Error('no more answers');
      if (a instanceof Error) throw a;
      return a;
    },
  };
}

describe('JSON requests', () => {
  it('retries busy answers, waiting longer each time', async () => {
    const s = scripted([json(429, { busy: true }), json(429, { busy: true }), json(200, { ok: 1 })]);
    await expect(client(s.fetch, s.sleep).json('api/impact', { target: 'unit:r:a b' })).resolves.toEqual({ ok: 1 });
    expect(s.waits).toEqual([250, 400]);
    expect(s.calls[0]).toBe('api/impact?target=unit%3Ar%3Aa%20b');
  });

  it('gives up after eight retries with the server error', async () => {
    const s = scripted(Array.from({ length: 9 }, () => json(429, { busy: true, error: 'calcul déjà en cours' })));
    await expect(client(s.fetch, s.sleep).json('api/path')).rejects.toThrow('calcul déjà en cours');
    expect(s.waits).toEqual(Array.from({ length: 8 }, (_, i) => retryDelay(i)));
  });

  it.each([
    ['a non-JSON answer', () => new Response('<html>', { status: 200 }), "Outil indisponible : rouvrez le dossier depuis l'application"],
    ['a network failure', () => new TypeError('failed'), "Outil indisponible : rouvrez le dossier depuis l'application"],
    ['an error answer', () => json(404, { error: 'repo inconnu : x' }), 'repo inconnu : x'],
    ['an error answer without text', () => json(500, {}), 'Erreur 500'],
  ])('turns %s into a message', async (_n, answer, message) => {
    const p = client(scripted([answer()]).fetch).json('api/x');
    await expect(p).rejects.toBeInstanceOf(ApiError);
    await expect(client(scripted([answer()]).fetch).json('api/x')).rejects.toThrow(message);
  });

  it('ends an older request of the same key silently when a newer one starts', async () => {
    let release!: (r: Response) => void;
    const f: Fetch = (url, init) => url.includes('first')
      ? new Promise((res, rej) => {
        release = res;
        init?.signal?.addEventListener('abort', () => rej(new DOMException('aborted', 'AbortError')));
      })
      : Promise.resolve(json(200, { second: true }));
    const c = client(f);
    const first = c.json('api/impact', { target: 'first' }, 'impact');
    const second = c.json('api/impact', { target: 'second' }, 'impact');
    await expect(first).rejects.toBeInstanceOf(Superseded);
    await expect(second).resolves.toEqual({ second: true });
    void release;
  });

  it('writes parameters so that a plus stays a plus', () => {
    expect(address('api/survey', { path: 'C:\\a+b c' })).toBe('api/survey?path=C%3A%5Ca%2Bb%20c');
  });
});
