import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { setLang } from '../src/i18n';
import { confidenceLabel, kindLabel, resourceKind, ruleExplanation, ruleLine, verb } from '../src/words';

afterEach(() => setLang('fr'));

describe('rule line', () => {
  it.each([
    [undefined, 'haute', 'lu tel quel dans le fichier'],
    ['http.route-match@1', 'haute', 'URL du client évaluée dans le code, comparée aux routes servies · confiance haute'],
    ['go.sql@1', 'moyenne', 'requête SQL repéré dans le code · confiance moyenne'],
    ['js.email@1', 'basse', "envoi d'e-mail repéré dans le code · confiance basse"],
    ['custom.thing@2', 'moyenne', 'confiance moyenne'],
    ['go.sql', 'haute', 'confiance haute'],
  ])('%s with %s reads %s', (rule, conf, text) => {
    expect(ruleLine(rule, conf)).toBe(text);
  });

  it('is written in English when the page is', () => {
    setLang('en');
    expect(ruleExplanation('go.sql@1')).toBe('SQL query found in the code');
    expect(ruleLine(undefined, undefined)).toBe('read as is from the file');
  });
});

describe('labels', () => {
  it.each([
    [kindLabel('endpoint'), 'Interface exposée'], [kindLabel('family'), "Famille d'unités"], [kindLabel('strange'), 'strange'],
    [verb('calls_async'), 'message vers'], [verb('deploys'), 'construit ou déploie'],
    [resourceKind('broker'), 'courtier de messages'], [resourceKind('external-api'), 'API externe'], [resourceKind('ftp'), 'ftp'],
    [confidenceLabel('basse'), 'confiance basse'],
  ])('%s', (got, want) => {
    expect(got).toBe(want);
  });
});

describe('rule explanations', () => {
  // Every rule id the program can write is read from its source, so that a new rule cannot
  // come without its explanation. The anti-pattern rules are explained by their own catalogue
  // (titles and explanations served to the anti-patterns page), and the rules of the front view
  // name its screens and call sites, never a link of the map.
  const root = join(__dirname, '..', '..', 'src');
  const ID = /"([a-z0-9_-]+(?:\.[a-z0-9_-]+)+@\d+)"/g;
  const idsIn = (text: string): string[] => [...text.matchAll(ID)].map((m) => m[1]);
  const sources = (dir: string): string[] => readdirSync(dir, { withFileTypes: true }).flatMap((d) =>
    d.isDirectory() ? sources(join(dir, d.name)) : /\.(cpp|hpp)$/.test(d.name) ? [join(dir, d.name)] : []);
  const catalogue = new Set(idsIn(readFileSync(join(root, 'discover', 'smells', 'antipattern_rules.hpp'), 'utf8')));
  const FRONT_VIEW = new Set(['front.route-jsx@1', 'front.route-object@1', 'front.route-file@1', 'front.http-call@1',
    'front.http-wrapper@1', 'front.cost@1']);
  const written = [...new Set(sources(root).flatMap((f) => idsIn(readFileSync(f, 'utf8'))))]
    .filter((id) => !catalogue.has(id) && !FRONT_VIEW.has(id)).sort();

  it('finds the rules of the source', () => {
    expect(catalogue.size).toBeGreaterThan(10);
    expect(written).toEqual(expect.arrayContaining(['http.route-match@1', 'dev-server.proxy@1', 'express.mount@1', 'go.sql@1']));
  });

  it.each(written)('%s is explained in French and in English', (id) => {
    const fr = ruleExplanation(id);
    expect(fr).toBeTruthy();
    setLang('en');
    const en = ruleExplanation(id);
    expect(en).toBeTruthy();
    expect(en).not.toBe(fr);
  });
});
