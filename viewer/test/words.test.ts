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
    [resourceKind('broker'), 'courtier de messages'], [resourceKind('external-api'), 'external-api'],
    [confidenceLabel('basse'), 'confiance basse'],
  ])('%s', (got, want) => {
    expect(got).toBe(want);
  });
});
