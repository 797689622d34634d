// The page of one unit as navigation needs it: its label, path and sizes, and its files as a
// tree in which a chosen file is unfolded, scrolled to and marked.
import { app } from './app';
import { h, type Child } from './dom';
import { attrText } from './graph';
import { t, tp } from './i18n';
import { label } from './model';

interface Folder {
  folders: Map<string, Folder>;
  files: { id: string; name: string }[];
}

/// The files of a unit as a tree of folders, relative to the unit's path.
export function fileTree(files: { id: string; path: string }[], base: string): Folder {
  const root: Folder = { folders: new Map(), files: [] };
  const prefix = base && base !== '.' ? `${base}/` : '';
  for (const f of files) {
    const rel = f.path.startsWith(prefix) ? f.path.slice(prefix.length) : f.path;
    const parts = rel.split('/');
    const name = parts.pop() ?? rel;
    let node = root;
    for (const p of parts) {
      let next = node.folders.get(p);
      if (!next) node.folders.set(p, (next = { folders: new Map(), files: [] }));
      node = next;
    }
    node.files.push({ id: f.id, name });
  }
  return root;
}

function drawFolder(f: Folder, marked: string | undefined, select: (id: string) => void): Child[] {
  const folders = [...f.folders].sort((a, b) => (a[0] < b[0] ? -1 : 1)).map(([name, sub]) => {
    const holds = marked !== undefined && contains(sub, marked);
    return h('li', null, h('details', { open: holds }, h('summary', null, `${name}/`), h('ul', null, drawFolder(sub, marked, select))));
  });
  const files = [...f.files].sort((a, b) => (a.name < b.name ? -1 : 1)).map((file) =>
    h('li', { class: file.id === marked ? 'file marked' : 'file', 'data-id': file.id },
      h('a', { href: '#', on: { click: (ev: Event) => { ev.preventDefault(); select(file.id); } } }, file.name)));
  return [...folders, ...files];
}

function contains(f: Folder, id: string): boolean {
  const stack = [f];
  while (stack.length) {
    const cur = stack.pop()!;
    if (cur.files.some((x) => x.id === id)) return true;
    stack.push(...cur.folders.values());
  }
  return false;
}

/// Draws the unit page; `marked` is a file to unfold and mark.
export function unitPage(root: HTMLElement, unit: string, marked: string | undefined, select: (id: string) => void): void {
  const m = app.model;
  const u = m?.byId.get(unit);
  if (!m || !u || u.type !== 'unit') {
    root.replaceChildren(h('p', { class: 'muted' }, t('Unité introuvable sur la carte.')));
    return;
  }
  const st = m.stats.get(unit);
  const files = (m.children.get(unit) ?? []).filter((c) => c.type === 'file').map((c) => ({ id: c.id, path: c.id.split(':').slice(2).join(':') }));
  const tree = fileTree(files, attrText(u.attrs, 'path') ?? '');
  root.replaceChildren(h('article', { class: 'unit-page' },
    h('header', null, h('h1', null, label(m, unit)), h('div', { class: 'muted' }, attrText(u.attrs, 'path') ?? '', ' · ', u.name)),
    h('p', null, [tp('{0} fichier|{0} fichiers', st?.files ?? 0), tp('{0} ligne|{0} lignes', st?.lines ?? 0), tp('{0} paquet externe|{0} paquets externes', st?.packages ?? 0)].join(' · ')),
    h('section', null, h('h2', null, t('Fichiers')), h('ul', { class: 'tree' }, drawFolder(tree, marked, select)))));
  if (marked) {
    const el = root.querySelector<HTMLElement>(`li.marked`);
    el?.scrollIntoView({ block: 'center' });
  }
}
