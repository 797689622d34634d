// The page's translation module: French is the source language of every text; English comes
// from the table in en.ts. Texts may hold "{0}", "{1}"… holes, and plural texts hold two forms
// separated by "|".
import { EN } from './en';

export type Lang = 'fr' | 'en';

let current: Lang = 'fr';

/// The language of the page now.
export function lang(): Lang {
  return current;
}

/// Makes `l` the language of every later lookup and of the document's `lang` attribute.
export function setLang(l: Lang): void {
  current = l;
  if (typeof document !== 'undefined') document.documentElement.lang = l;
}

/// "fr" for a tag that starts with "fr" in any case, "en" for any other tag.
export function langOf(tag: string): Lang {
  return tag.trim().toLowerCase().startsWith('fr') ? 'fr' : 'en';
}

/// A number written for the page's locale.
export function num(n: number): string {
  return new Intl.NumberFormat(current === 'fr' ? 'fr-FR' : 'en-US').format(n);
}

function fill(text: string, args: readonly unknown[]): string {
  return text.replace(/\{(\d+)\}/g, (hole, i: string) => {
    const v = args[Number(i)];
    if (v === undefined) return hole;
    return typeof v === 'number' ? num(v) : String(v);
  });
}

/// The text in the page's language (the French text itself when the table has no English),
/// with its holes filled by `args`.
export function t(fr: string, ...args: unknown[]): string {
  const text = current === 'en' ? (EN[fr] ?? fr) : fr;
  return fill(text, args);
}

/// The singular or plural form of a "singular|plural" text for the count `n` (French takes the
/// plural above 1, English whenever the count is not 1); `n` also fills hole {0} unless other
/// arguments are given.
export function tp(fr: string, n: number, ...args: unknown[]): string {
  const text = current === 'en' ? (EN[fr] ?? fr) : fr;
  const forms = text.split('|');
  const plural = current === 'en' ? n !== 1 : n > 1;
  const form = forms.length > 1 ? forms[plural ? 1 : 0] : forms[0];
  return fill(form, args.length ? args : [n]);
}

/// The English text of a French text, for tests and tools; undefined when there is none.
export function english(fr: string): string | undefined {
  return EN[fr];
}
