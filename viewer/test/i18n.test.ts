import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { english, langOf, setLang, t, tp } from '../src/i18n';

afterEach(() => setLang('fr'));

describe('translation', () => {
  it.each([
    ['fr', 0, '0 unité'], ['fr', 1, '1 unité'], ['fr', 2, '2 unités'],
    ['en', 0, '0 units'], ['en', 1, '1 unit'], ['en', 2, '2 units'],
  ] as const)('%s with %i reads %s', (l, n, text) => {
    setLang(l);
    expect(tp('{0} unité|{0} unités', n)).toBe(text);
  });

  it('fills holes in order and writes numbers for the locale', () => {
    expect(t('{0} : {1} / {2} fichiers de code analysés…', 'Imports', 1200, 3)).toBe('Imports : 1\u202f200 / 3 fichiers de code analysés…');
    setLang('en');
    expect(t('{0} : {1} / {2} fichiers de code analysés…', 'Imports', 1200, 3)).toBe('Imports: 1,200 / 3 code files analysed…');
    expect(t('texte sans traduction')).toBe('texte sans traduction');
  });

  it.each([['fr-CA', 'fr'], ['FR', 'fr'], ['en-US', 'en'], ['de', 'en'], ['', 'en']])('tag %s is %s', (tag, l) => {
    expect(langOf(tag)).toBe(l);
  });

  it('has an English text for every French text of the page', () => {
    const dir = join(__dirname, '..', 'src');
    const missing: string[] = [];
    const lit = (n: number): string => `(['"])((?:\\\\.|(?!\\${n}).)*)\\${n}`;
    // calls of the translation functions, and the helpers that pass their text on to them
    const calls = new RegExp(String.raw`\b(?:t|tp)\(\s*` + lit(1) + String.raw`|(?<![.\w])toggle\(\s*` + lit(3)
      + String.raw`|(?<![.\w])(?:item|add|c|entry)\([^,()]*,\s*` + lit(5), 'g');
    // the tables of words: every quoted French value after a key
    const tables = new RegExp(String.raw`^\s*(?:[\w-]+|'[^']+'):\s*` + lit(1) + String.raw`,?$|\['[\w_]+', ` + lit(3) + String.raw`\]`, 'gm');
    for (const f of readdirSync(dir)) {
      if (!f.endsWith('.ts') || f === 'en.ts') continue;
      const src = readFileSync(join(dir, f), 'utf8');
      const texts: string[] = [];
      for (const m of src.matchAll(calls)) texts.push(m[2] ?? m[4] ?? m[6]);
      if (['words.ts', 'panel.ts'].includes(f)) for (const m of src.matchAll(tables)) texts.push(m[2] ?? m[4]);
      for (const raw of texts) {
        const fr = raw.replace(/\\'/g, "'").replace(/\\"/g, '"');
        if (/[a-zà-ÿ]/i.test(fr) && english(fr) === undefined) missing.push(`${f}: ${fr}`);
      }
    }
    expect(missing).toEqual([]);
  });

  it('keeps the holes and the plural forms of each text', () => {
    const en = readFileSync(join(__dirname, '..', 'src', 'en.ts'), 'utf8');
    const pairs = [...en.matchAll(/^\s*(['"])((?:\\.|(?!\1).)*)\1:\s*\n?\s*(['"])((?:\\.|(?!\3).)*)\3,$/gm)].map((m) => [m[2], m[4]]);
    expect(pairs).toContainEqual(['Carte', 'Map']);
    const holes = (s: string) => [...s.matchAll(/\{\d+\}/g)].map((m) => m[0]).sort().join();
    for (const [fr, enText] of pairs) {
      expect([fr, holes(enText), enText.split('|').length]).toEqual([fr, holes(fr), fr.split('|').length]);
    }
  });
});
