// What a map box reads: its title cut to fit, a second line, and its full name on hover. Two
// boxes whose names differ never read the same, and boxes of one name (the database or the
// files of each unit) are told apart by their unit on the second line.
import { attrText } from './graph';
import { tp } from './i18n';
import { boxType } from './layout';
import { label, mainLanguage, shorten, type Model } from './model';
import { resourceKind } from './words';

const CUT = '…';
/// Characters that end a word: a cut keeps whole words where it can.
const SEP = /[.\-_ /:()]/;

const TITLE_ROOM: Record<string, number> = { unit: 26, family: 26 };
const SUB_ROOM: Record<string, number> = { unit: 32, family: 32 };

function commonStart(a: string, b: string): number {
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) i++;
  return i;
}

function commonEnd(a: string, b: string): number {
  let i = 0;
  while (i < a.length && i < b.length && a[a.length - 1 - i] === b[b.length - 1 - i]) i++;
  return i;
}

/// `text` cut to `max` characters keeping at least its first `need` ones (to the end of their
/// word when that fits), the rest of the room filled with whole words of its end. The text
/// stays whole when even `need` characters do not fit.
function keepStart(text: string, need: number, max: number): string {
  const room = max - 1;
  if (need > room) return text;
  let head = need;
  while (head < text.length && head < room && !SEP.test(text[head - 1])) head++;
  if (!SEP.test(text[head - 1])) head = need;
  let tail = 0;
  for (let k = 1; k <= room - head; k++) if (SEP.test(text[text.length - k - 1])) tail = k;
  return tail ? text.slice(0, head) + CUT + text.slice(text.length - tail) : text.slice(0, room) + CUT;
}

/// The mirror of `keepStart`: at least the last `need` characters are kept.
function keepEnd(text: string, need: number, max: number): string {
  const room = max - 1;
  if (need > room) return text;
  let tail = need;
  while (tail < text.length && tail < room && !SEP.test(text[text.length - tail - 1])) tail++;
  if (!SEP.test(text[text.length - tail - 1] ?? '')) tail = need;
  let head = 0;
  for (let k = 1; k <= room - tail; k++) if (SEP.test(text[k - 1])) head = k;
  return head ? text.slice(0, head) + CUT + text.slice(text.length - tail) : CUT + text.slice(text.length - room);
}

/// Texts shortened to their room (`shorten`), except where two different texts would then read
/// the same: each of those keeps, at its start or at its end (whichever needs fewer characters),
/// one character more than it shares with any other text. A cut text holds one "…" and a whole
/// one none, so two results are equal only when their parts before and after the "…" are: the
/// part kept by that rule differs from the same part of every other result.
export function distinctCuts(texts: ReadonlyMap<string, string>, room: (id: string) => number): Map<string, string> {
  const out = new Map<string, string>();
  const sources = new Map<string, Set<string>>();
  for (const [id, text] of texts) {
    const cut = shorten(text, room(id));
    out.set(id, cut);
    let set = sources.get(cut);
    if (!set) sources.set(cut, (set = new Set()));
    set.add(text);
  }
  const distinct = [...new Set(texts.values())];
  for (const [id, text] of texts) {
    const cut = out.get(id)!;
    if (cut === text || sources.get(cut)!.size < 2) continue;
    let start = 0;
    let end = 0;
    for (const other of distinct) {
      if (other === text) continue;
      start = Math.max(start, commonStart(text, other));
      end = Math.max(end, commonEnd(text, other));
    }
    out.set(id, start <= end ? keepStart(text, start + 1, room(id)) : keepEnd(text, end + 1, room(id)));
  }
  return out;
}

export interface BoxText {
  title: string;
  sub: string;
  hover: string;
}

/// The unit a resource was made for (a database or the files that one unit's code reaches).
function ownerOf(m: Model, id: string): string | undefined {
  const n = m.byId.get(id);
  if (n?.type !== 'resource') return undefined;
  const unit = attrText(n.attrs, 'unit');
  return unit && m.byId.get(unit)?.type === 'unit' ? unit : undefined;
}

/// What tells a box apart from others of its name, from the most telling to the surest: the
/// unit a resource was made for, a unit's path, the box's id without its type.
function places(m: Model, id: string): string[] {
  const n = m.byId.get(id);
  const owner = ownerOf(m, id);
  const path = n?.type === 'unit' ? attrText(n.attrs, 'path') : undefined;
  return [owner ? label(m, owner) : undefined, path && path !== '.' ? path : undefined, id.slice(id.indexOf(':') + 1)]
    .filter((x): x is string => x !== undefined);
}

function plainSub(m: Model, id: string): string {
  const fam = m.familyNodes.get(id);
  if (fam) return tp('{0} unité|{0} unités', m.families.get(id)?.length ?? 0);
  const n = m.byId.get(id);
  if (!n) return '';
  if (n.type === 'resource') return resourceKind(attrText(n.attrs, 'kind') ?? '');
  if (n.type === 'unit') {
    const st = m.stats.get(id);
    const lang = mainLanguage(st);
    const files = tp('{0} fichier|{0} fichiers', st?.files ?? 0);
    return lang ? `${lang} · ${files}` : files;
  }
  return '';
}

/// What each of the given boxes reads. A resource made for one unit names that unit on its
/// second line; other boxes that share their name with another box name their place there.
export function boxTexts(m: Model, ids: readonly string[]): Map<string, BoxText> {
  const names = new Map(ids.map((id) => [id, label(m, id)]));
  const titles = distinctCuts(names, (id) => TITLE_ROOM[boxType(m, id)] ?? 22);
  const byName = new Map<string, string[]>();
  for (const [id, name] of names) {
    const list = byName.get(name);
    if (list) list.push(id);
    else byName.set(name, [id]);
  }
  const context = new Map<string, string>();
  for (const id of ids) {
    const owner = ownerOf(m, id);
    if (owner) context.set(id, label(m, owner));
  }
  for (const group of byName.values()) {
    if (group.length < 2) continue;
    // Each box takes the first of its places that no other box of its name shares.
    const choices = new Map(group.map((id) => [id, places(m, id)]));
    const level = new Map(group.map((id) => [id, 0]));
    const at = (id: string): string => choices.get(id)![level.get(id)!];
    for (let moved = true; moved;) {
      moved = false;
      const count = new Map<string, number>();
      for (const id of group) count.set(at(id), (count.get(at(id)) ?? 0) + 1);
      for (const id of group) {
        if (count.get(at(id))! > 1 && level.get(id)! < choices.get(id)!.length - 1) {
          level.set(id, level.get(id)! + 1);
          moved = true;
        }
      }
    }
    for (const id of group) context.set(id, at(id));
  }
  const subs = distinctCuts(context, (id) => SUB_ROOM[boxType(m, id)] ?? 24);
  const out = new Map<string, BoxText>();
  for (const id of ids) {
    const name = names.get(id)!;
    const n = m.byId.get(id);
    const hover = [name, n && n.name !== name ? n.name : undefined, context.get(id)].filter(Boolean).join('\n');
    out.set(id, { title: titles.get(id)!, sub: subs.get(id) ?? plainSub(m, id), hover });
  }
  return out;
}
