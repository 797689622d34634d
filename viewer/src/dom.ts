// Building page elements. Every text given here becomes a text node or an attribute value:
// texts that come from the map are never parsed as markup.

export type Child = Node | string | number | null | undefined | false | Child[];

export interface Props {
  [key: string]: unknown;
  class?: string;
  on?: Partial<Record<keyof HTMLElementEventMap, (ev: never) => void>>;
}

function append(parent: Node, child: Child): void {
  if (child === null || child === undefined || child === false) return;
  if (Array.isArray(child)) {
    for (const c of child) append(parent, c);
    return;
  }
  parent.appendChild(typeof child === 'string' || typeof child === 'number' ? document.createTextNode(String(child)) : child);
}

function apply(el: Element, props: Props | undefined): void {
  if (!props) return;
  for (const [k, v] of Object.entries(props)) {
    if (v === undefined || v === null || v === false) continue;
    if (k === 'on') {
      for (const [ev, fn] of Object.entries(v as Record<string, EventListener>)) el.addEventListener(ev, fn);
    } else if (k === 'value' && el instanceof HTMLInputElement) {
      el.value = String(v);
    } else if (k === 'checked' && el instanceof HTMLInputElement) {
      el.checked = Boolean(v);
    } else {
      el.setAttribute(k, v === true ? '' : String(v));
    }
  }
}

/// An HTML element with attributes, listeners and children.
export function h<K extends keyof HTMLElementTagNameMap>(tag: K, props?: Props | null, ...children: Child[]): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  apply(el, props ?? undefined);
  append(el, children);
  return el;
}

const SVG_NS = 'http://www.w3.org/2000/svg';

/// An SVG element with attributes and children.
export function s<K extends keyof SVGElementTagNameMap>(tag: K, props?: Props | null, ...children: Child[]): SVGElementTagNameMap[K] {
  const el = document.createElementNS(SVG_NS, tag);
  apply(el, props ?? undefined);
  append(el, children);
  return el;
}

/// Replaces the children of an element.
export function fill(el: Element, ...children: Child[]): void {
  el.replaceChildren();
  append(el, children);
}

/// The parts of a text around its code spans: a run of backquotes opens a span that the next
/// run of the same length closes; a run that nothing closes stays as it is.
export function codeSpans(text: string): { text: string; code: boolean }[] {
  const parts: { text: string; code: boolean }[] = [];
  let plain = '';
  let i = 0;
  while (i < text.length) {
    if (text[i] !== '`') {
      plain += text[i++];
      continue;
    }
    let n = 1;
    while (text[i + n] === '`') n++;
    let close = -1;
    for (let j = i + n; j < text.length;) {
      if (text[j] !== '`') {
        j++;
        continue;
      }
      let k = 1;
      while (text[j + k] === '`') k++;
      if (k === n) {
        close = j;
        break;
      }
      j += k;
    }
    if (close < 0) {
      plain += text.slice(i, i + n);
      i += n;
      continue;
    }
    if (plain) parts.push({ text: plain, code: false });
    parts.push({ text: text.slice(i + n, close), code: true });
    plain = '';
    i = close + n;
  }
  if (plain) parts.push({ text: plain, code: false });
  return parts;
}

/// A text with its code spans drawn as code; every part stays text.
export function codeText(text: string): Child[] {
  return codeSpans(text).map((p) => (p.code ? h('code', null, p.text) : p.text));
}
