// The search palette: every element of the map, found by name.
import { fill, h } from './dom';
import { t } from './i18n';
import { search, type Hit, type Item } from './search';

export class Palette {
  readonly root: HTMLElement;
  private input: HTMLInputElement;
  private list: HTMLElement;
  private hits: Hit[] = [];
  private active = 0;
  private items: Item[] = [];

  constructor(private choose: (id: string) => void) {
    this.input = h('input', { type: 'search', class: 'palette-input', placeholder: t('Chercher une unité, une ressource, un fichier…'), 'aria-label': t('Chercher') });
    this.list = h('ul', { class: 'palette-list', role: 'listbox' });
    this.root = h('div', { class: 'overlay palette', hidden: true, on: { click: (ev: Event) => { if (ev.target === this.root) this.close(); } } },
      h('div', { class: 'palette-box' }, this.input, this.list));
    this.input.addEventListener('input', () => this.run());
    this.input.addEventListener('keydown', (ev) => {
      if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
        ev.preventDefault();
        const n = this.hits.length;
        if (n) this.active = (this.active + (ev.key === 'ArrowDown' ? 1 : n - 1)) % n;
        this.draw();
      } else if (ev.key === 'Enter') {
        ev.preventDefault();
        const hit = this.hits[this.active];
        if (hit) this.pick(hit.id);
      } else if (ev.key === 'Escape') {
        ev.preventDefault();
        ev.stopPropagation();
        this.close();
      }
    });
  }

  get open(): boolean {
    return !this.root.hidden;
  }

  show(items: Item[]): void {
    this.items = items;
    this.root.hidden = false;
    this.input.value = '';
    this.run();
    this.input.focus();
  }

  close(): void {
    this.root.hidden = true;
  }

  private pick(id: string): void {
    this.close();
    this.choose(id);
  }

  private run(): void {
    this.hits = search(this.items, this.input.value);
    this.active = 0;
    this.draw();
  }

  private draw(): void {
    fill(this.list, this.hits.length ? this.hits.map((hit, i) => {
      const marks = new Set(hit.marks);
      const text: (Node | string)[] = [];
      let run = '';
      let runMarked = false;
      const flush = (): void => {
        if (!run) return;
        text.push(runMarked ? h('mark', null, run) : run);
        run = '';
      };
      [...hit.text].forEach((c, j) => {
        const marked = marks.has(j);
        if (marked !== runMarked) {
          flush();
          runMarked = marked;
        }
        run += c;
      });
      flush();
      return h('li', { class: i === this.active ? 'active' : undefined, role: 'option', 'data-id': hit.id, on: { click: () => this.pick(hit.id) } },
        h('span', { class: 'palette-text' }, text), h('span', { class: 'palette-hint muted' }, hit.hint));
    }) : h('li', { class: 'muted' }, t('Aucun résultat')));
  }
}
