import { describe, expect, it } from 'vitest';
import { codeSpans } from '../src/dom';

const read = (text: string) => codeSpans(text).map((p) => (p.code ? `[${p.text}]` : p.text)).join('');

describe('code spans of a message', () => {
  it.each([
    ['`settled.Wait()` attend la tâche', '[settled.Wait()] attend la tâche'],
    ['`await` dans une boucle `for…of/in` (ligne 23)', '[await] dans une boucle [for…of/in] (ligne 23)'],
    ['``a`b`` garde son accent grave', '[a`b] garde son accent grave'],
    ['un ` seul reste tel quel', 'un ` seul reste tel quel'],
    ['`ouvert ``sans`` fin', '`ouvert [sans] fin'],
    ['sans code', 'sans code'],
  ])('%s', (text, shown) => {
    expect(read(text)).toBe(shown);
  });
});
