import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { english, langOf, setLang, t, tp } from '../src/i18n';
import { progressLabel, type Report } from '../src/progress';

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
    expect(t('{0} sur {1} ({2} %)', 'a', 1200, 3)).toBe('a sur 1\u202f200 (3 %)');
    setLang('en');
    expect(t('{0} sur {1} ({2} %)', 'a', 1200, 3)).toBe('a of 1,200 (3%)');
    expect(t('texte sans traduction')).toBe('texte sans traduction');
  });

  // Every counted phrase of the page takes its singular at 1, and in French at 0 too.
  const counted: [string, (n: number) => string, string[], string[]][] = [
    ['counter label', (n) => tp('unité|unités', n), ['unité', 'unité', 'unités'], ['units', 'unit', 'units']],
    ['linked calls', (n) => t('{0} sur {1} ({2} %)', tp('{0} appel relié|{0} appels reliés', n), tp('{0} repéré|{0} repérés', n), 100),
      ['0 appel relié sur 0 repéré (100 %)', '1 appel relié sur 1 repéré (100 %)', '2 appels reliés sur 2 repérés (100 %)'],
      ['0 linked calls of 0 detected (100%)', '1 linked call of 1 detected (100%)', '2 linked calls of 2 detected (100%)']],
    ['direct calls', (n) => tp('{0} direct|{0} directs', n), ['0 direct', '1 direct', '2 directs'], ['0 direct', '1 direct', '2 direct']],
    ['affected units', (n) => tp('<b>{0}</b> unité touchée|<b>{0}</b> unités touchées', n),
      ['<b>0</b> unité touchée', '<b>1</b> unité touchée', '<b>2</b> unités touchées'],
      ['<b>0</b> units affected', '<b>1</b> unit affected', '<b>2</b> units affected']],
    ['more evidence', (n) => tp('+ {0} autre|+ {0} autres', n), ['+ 0 autre', '+ 1 autre', '+ 2 autres'], ['+ 0 more', '+ 1 more', '+ 2 more']],
    ['importers', (n) => tp('importé par {0} fichier|importé par {0} fichiers', n),
      ['importé par 0 fichier', 'importé par 1 fichier', 'importé par 2 fichiers'],
      ['imported by 0 files', 'imported by 1 file', 'imported by 2 files']],
    ['findings', (n) => tp('{0} constat|{0} constats', n), ['0 constat', '1 constat', '2 constats'], ['0 findings', '1 finding', '2 findings']],
    ['triaged of', (n) => tp('{0}/{1} trié|{0}/{1} triés', n, n, 3), ['0/3 trié', '1/3 trié', '2/3 triés'], ['0/3 triaged', '1/3 triaged', '2/3 triaged']],
    ['hidden tests', (n) => tp('{0} dans du code de test, masqué|{0} dans du code de test, masqués', n),
      ['0 dans du code de test, masqué', '1 dans du code de test, masqué', '2 dans du code de test, masqués'],
      ['0 in test code, hidden', '1 in test code, hidden', '2 in test code, hidden']],
    ['files read', (n) => tp('fichier lu|fichiers lus', n), ['fichier lu', 'fichier lu', 'fichiers lus'], ['files read', 'file read', 'files read']],
    ['days ago', (n) => tp('il y a {0} j|il y a {0} j', n), ['il y a 0 j', 'il y a 1 j', 'il y a 2 j'], ['0 days ago', '1 day ago', '2 days ago']],
    ['months ago', (n) => tp('il y a {0} mois|il y a {0} mois', n), ['il y a 0 mois', 'il y a 1 mois', 'il y a 2 mois'],
      ['0 months ago', '1 month ago', '2 months ago']],
    ['progress', (n) => progressLabel({ step: 0, done: n, total: n } as Report, ['Imports']),
      ['Imports…', 'Imports : 1 / 1 fichier de code analysé…', 'Imports : 2 / 2 fichiers de code analysés…'],
      ['Imports…', 'Imports: 1 / 1 code file analysed…', 'Imports: 2 / 2 code files analysed…']],
  ];
  it.each(counted)('%s takes its singular at 1 (in French at 0 too)', (_name, make, fr, en) => {
    expect([0, 1, 2].map(make)).toEqual(fr);
    setLang('en');
    expect([0, 1, 2].map(make)).toEqual(en);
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
      if (['words.ts', 'panel.ts', 'findings.ts'].includes(f)) for (const m of src.matchAll(tables)) texts.push(m[2] ?? m[4]);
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
