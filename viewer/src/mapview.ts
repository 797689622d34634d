// The map screen: the boxes and strokes of the model laid out by the engine, drawn in SVG, with
// zoom, pan, selection, the view toggles, the units list and the legend.
import { app, report, storeHidden, type Marks, type Selection } from './app';
import { fill, h, s } from './dom';
import { t, tp } from './i18n';
import { boxType, elkGraph, joinsFrames, packRows, type ElkEdge, type ElkNode } from './layout';
import { runLayout } from './elk';
import {
  isTestUnit, label, layoutKey, scene, summary, unitsAwayFrom,
  type Scene, type Stroke,
} from './model';
import { boxTexts } from './boxtext';

interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

interface Drawn {
  boxes: Map<string, Rect>;
  frames: { id: string; rect: Rect; label: string; kind: 'repo' | 'lonely' }[];
  paths: Map<string, string>;
  width: number;
  height: number;
}

const MIN_SCALE = 0.15;
const MAX_SCALE = 3;

export interface MapHooks {
  /// a click on a box or a stroke
  select(sel: Selection | undefined): void;
  /// a double click on a unit
  openUnit(id: string): void;
  /// the context menu of a box
  menu?(id: string, x: number, y: number): void;
  /// a click on a box when a screen takes the map over (impact): returns true when handled
  boxClick?(id: string): boolean;
}

export class MapView {
  readonly root: HTMLElement;
  private svg: SVGSVGElement;
  private viewport: SVGGElement;
  private bar: HTMLElement;
  private legend: HTMLElement;
  private modules: HTMLElement;
  private status: HTMLElement;
  private scene: Scene | undefined;
  private key = '';
  private drawn: Drawn | undefined;
  private scale = 1;
  private tx = 0;
  private ty = 0;
  private layoutRun = 0;
  private fitted = false;
  /// ids kept out of sight while a replay reveals the map
  hiddenForReplay: Set<string> | undefined;
  /// when set, clicks do nothing (the paths screen)
  clicksOff = false;
  /// what the impact, paths and changes screens mark on the map
  private marks: Marks | undefined;

  constructor(private hooks: MapHooks) {
    this.svg = s('svg', { class: 'map-svg', 'aria-label': t('Carte') });
    this.viewport = s('g');
    this.svg.appendChild(defs());
    this.svg.appendChild(this.viewport);
    this.bar = h('div', { class: 'map-bar' });
    this.legend = h('div', { class: 'legend' });
    this.modules = h('div', { class: 'modules-pop', hidden: true });
    this.status = h('div', { class: 'map-status muted' });
    const zoom = h('div', { class: 'zoom' },
      h('button', { title: t('Zoom avant'), on: { click: () => this.zoomBy(1.25) } }, '+'),
      h('button', { title: t('Zoom arrière'), on: { click: () => this.zoomBy(0.8) } }, '−'),
      h('button', { title: t('Ajuster à la fenêtre'), on: { click: () => this.fit() } }, '⤢'));
    this.root = h('section', { class: 'map-screen' }, this.bar, this.modules, h('div', { class: 'map-stage' }, this.svg, zoom, this.legend, this.status));
    this.wire();
  }

  /// Draws the model under the current options, laying it out again when what is shown changed.
  async refresh(): Promise<void> {
    const m = app.model;
    if (!m) {
      fill(this.viewport);
      return;
    }
    this.drawBar();
    this.drawLegend();
    const sc = scene(m, app.opts);
    this.scene = sc;
    this.svg.classList.toggle('dense', sc.codeStrokes > 90);
    const key = layoutKey(sc);
    if (key === this.key && this.drawn) {
      this.draw();
      return;
    }
    this.key = key;
    const run = ++this.layoutRun;
    const graph = elkGraph(m, sc);
    fill(this.status, t('Mise en page…'));
    performance.mark('tiravelon-layout-start');
    let laid: ElkNode;
    try {
      laid = await runLayout(graph);
    } catch (err) {
      fill(this.status);
      report(err);
      return;
    }
    performance.measure('tiravelon-layout', 'tiravelon-layout-start');
    if (run !== this.layoutRun) return;
    fill(this.status);
    this.drawn = this.place(laid, !joinsFrames(graph));
    this.draw();
    if (!this.fitted) {
      this.fitted = true;
      this.fit();
    }
  }

  /// Forgets the layout so that the next refresh lays the map out and fits it.
  reset(): void {
    this.key = '';
    this.drawn = undefined;
    this.fitted = false;
  }

  private place(laid: ElkNode, repack: boolean): Drawn {
    const boxes = new Map<string, Rect>();
    const frames: Drawn['frames'] = [];
    const abs = new Map<string, { x: number; y: number }>();
    const shift = new Map<string, { x: number; y: number }>();
    const top = laid.children ?? [];
    if (repack && top.length > 1) {
      const r = this.svg.getBoundingClientRect();
      const aspect = r.width > 0 && r.height > 80 ? r.width / (r.height - 80) : 1.6;
      const packed = packRows(top.map((c) => ({ id: c.id, width: c.width ?? 0, height: c.height ?? 0 })), aspect);
      for (const c of top) {
        const p = packed.positions.get(c.id)!;
        shift.set(c.id, { x: p.x - (c.x ?? 0), y: p.y - (c.y ?? 0) });
      }
    }
    const walk = (n: ElkNode, ox: number, oy: number, topId: string | undefined): void => {
      const d = topId ? shift.get(topId) ?? { x: 0, y: 0 } : { x: 0, y: 0 };
      const x = ox + (n.x ?? 0) + (topId === n.id ? d.x : 0);
      const y = oy + (n.y ?? 0) + (topId === n.id ? d.y : 0);
      abs.set(n.id, { x, y });
      const rect = { x, y, w: n.width ?? 0, h: n.height ?? 0 };
      if (n.children?.length) {
        const isLonely = n.id.startsWith('lonely:');
        frames.push({ id: n.id, rect, label: n.labels?.[0]?.text ?? '', kind: isLonely ? 'lonely' : 'repo' });
        for (const c of n.children) walk(c, x, y, topId);
      } else boxes.set(n.id, rect);
    };
    for (const c of top) walk(c, 0, 0, c.id);
    const topOf = new Map<string, string>();
    const mark = (n: ElkNode, tid: string): void => {
      topOf.set(n.id, tid);
      for (const c of n.children ?? []) mark(c, tid);
    };
    for (const c of top) mark(c, c.id);
    const paths = new Map<string, string>();
    // Edges listed in a frame are placed relative to that frame; edges of the root relative to
    // the container the engine names (the root when none).
    const edgeLists: { edges: ElkEdge[]; owner: string | undefined }[] = [{ edges: laid.edges ?? [], owner: undefined }];
    for (const c of top) if (c.edges?.length) edgeLists.push({ edges: c.edges, owner: c.id });
    for (const { edges, owner } of edgeLists) {
      for (const e of edges) {
        const holder = owner ?? (e.container && e.container !== 'root' ? e.container : undefined);
        const base = holder ? abs.get(holder) ?? { x: 0, y: 0 } : { x: 0, y: 0 };
        const tid = topOf.get(e.sources[0]);
        const d = holder ? { x: 0, y: 0 } : (tid ? shift.get(tid) : undefined) ?? { x: 0, y: 0 };
        const pts: string[] = [];
        for (const sec of e.sections ?? []) {
          for (const p of [sec.startPoint, ...(sec.bendPoints ?? []), sec.endPoint]) pts.push(`${(p.x + base.x + d.x).toFixed(1)},${(p.y + base.y + d.y).toFixed(1)}`);
        }
        if (pts.length) paths.set(e.id, `M${pts.join('L')}`);
      }
    }
    // Links the engine did not route (between frames of a large map): an elbow from the
    // source's left side to the target's right side, as the map reads from right to left.
    for (const k of this.scene?.strokes ?? []) {
      if (paths.has(k.id)) continue;
      const a = boxes.get(k.source);
      const b = boxes.get(k.target);
      if (!a || !b) continue;
      const sx = a.x;
      const sy = a.y + a.h / 2;
      const tx = b.x + b.w;
      const ty = b.y + b.h / 2;
      const mid = (sx + tx) / 2;
      paths.set(k.id, `M${sx.toFixed(1)},${sy.toFixed(1)}H${mid.toFixed(1)}V${ty.toFixed(1)}H${tx.toFixed(1)}`);
    }
    let width = 0;
    let height = 0;
    for (const r of [...boxes.values(), ...frames.map((f) => f.rect)]) {
      width = Math.max(width, r.x + r.w);
      height = Math.max(height, r.y + r.h);
    }
    return { boxes, frames, paths, width, height };
  }

  private draw(): void {
    const m = app.model;
    const d = this.drawn;
    const sc = this.scene;
    if (!m || !d || !sc) return;
    const sel = app.selected;
    const frames = d.frames.map((f) =>
      s('g', { class: `frame frame-${f.kind}`, 'data-id': f.id },
        s('rect', { x: f.rect.x, y: f.rect.y, width: f.rect.w, height: f.rect.h, rx: 10 }),
        s('text', { x: f.rect.x + 14, y: f.rect.y + (f.kind === 'repo' ? 28 : 22), class: 'frame-label' }, f.label)));
    const foundations = new Set(sc.foundations);
    const strokes = sc.strokes.map((k) => {
      const p = d.paths.get(k.id);
      if (!p) return null;
      const selected = sel?.kind === 'stroke' && sel.id === k.id;
      return s('g', { class: `stroke k-${k.type}${selected ? ' selected' : ''}`, 'data-id': k.id, 'data-source': k.source, 'data-target': k.target },
        s('path', { d: p, class: 'stroke-hit' }),
        s('path', { d: p, class: 'stroke-line', 'marker-end': `url(#arrow-${k.type})` }));
    });
    const texts = boxTexts(m, [...d.boxes.keys()]);
    const boxes = [...d.boxes].map(([id, r]) => {
      const type = boxType(m, id);
      const selected = sel?.kind === 'node' && sel.id === id;
      const cls = ['box', `box-${type}`];
      if (selected) cls.push('selected');
      if (foundations.has(id)) cls.push('foundation');
      if (isTestUnit(m.byId.get(id))) cls.push('test');
      const text = texts.get(id)!;
      return s('g', { class: cls.join(' '), 'data-id': id, transform: `translate(${r.x},${r.y})` },
        s('title', null, text.hover),
        s('rect', { width: r.w, height: r.h, rx: type === 'topic' ? r.h / 2 : 8 }),
        s('text', { x: 12, y: type === 'topic' ? r.h / 2 + 5 : type === 'resource' ? 19 : 24, class: 'box-label' }, text.title),
        type === 'topic' ? null : s('text', { x: 12, y: type === 'resource' ? r.h - 9 : r.h - 14, class: 'box-sub' }, text.sub));
    });
    fill(this.viewport, s('g', { class: 'frames' }, frames), s('g', { class: 'strokes' }, strokes), s('g', { class: 'boxes' }, boxes));
    fitTexts(this.viewport, d.boxes);
    this.applyReplay();
    this.applyMarks();
    this.applyTransform();
  }

  /// Hides what a replay has not revealed yet.
  applyReplay(): void {
    const hidden = this.hiddenForReplay;
    for (const el of this.viewport.querySelectorAll<SVGGElement>('.box, .stroke')) {
      const id = el.dataset.id ?? '';
      el.classList.toggle('unrevealed', !!hidden && hidden.has(id));
    }
  }

  /// Marks boxes and drawn links, or clears the marks.
  setMarks(marks: Marks | undefined): void {
    this.marks = marks;
    this.applyMarks();
  }

  private applyMarks(): void {
    const mk = this.marks;
    this.svg.classList.toggle('marking', !!mk);
    for (const el of this.viewport.querySelectorAll<SVGGElement>('.box')) {
      const cls = mk?.boxes.get(el.dataset.id ?? '');
      for (const c of [...el.classList]) if (c.startsWith('m-')) el.classList.remove(c);
      if (cls) el.classList.add(cls);
    }
    for (const el of this.viewport.querySelectorAll<SVGGElement>('.stroke')) {
      const a = el.dataset.source ?? '';
      const b = el.dataset.target ?? '';
      el.classList.toggle('m-link', !!mk && (mk.pairs.has(`${a}\u0000${b}`) || mk.pairs.has(`${b}\u0000${a}`)));
    }
  }

  /// Moves the view so that all of the given boxes are in sight.
  revealAll(ids: readonly string[]): void {
    const d = this.drawn;
    if (!d) return;
    const rects = ids.map((id) => d.boxes.get(id)).filter((r): r is Rect => !!r);
    if (!rects.length) return;
    const x0 = Math.min(...rects.map((r) => r.x));
    const y0 = Math.min(...rects.map((r) => r.y));
    const x1 = Math.max(...rects.map((r) => r.x + r.w));
    const y1 = Math.max(...rects.map((r) => r.y + r.h));
    const v = this.svg.getBoundingClientRect();
    if (!v.width || !v.height) return;
    const pad = 60;
    this.scale = clamp(Math.min((v.width - 2 * pad) / (x1 - x0 || 1), (v.height - 2 * pad) / (y1 - y0 || 1), 1.1));
    this.tx = v.width / 2 - ((x0 + x1) / 2) * this.scale;
    this.ty = v.height / 2 - ((y0 + y1) / 2) * this.scale;
    this.applyTransform();
  }

  /// The strokes of the scene, for the panel of a drawn link.
  stroke(id: string): Stroke | undefined {
    return this.scene?.strokes.find((k) => k.id === id);
  }

  /// Marks the selection on the map without drawing it again.
  mark(): void {
    const sel = app.selected;
    for (const el of this.viewport.querySelectorAll<SVGGElement>('.box, .stroke')) {
      const on = !!sel && el.dataset.id === sel.id && ((sel.kind === 'node') === el.classList.contains('box'));
      el.classList.toggle('selected', on);
    }
  }

  /// Moves the view so that a box is in sight.
  reveal(id: string): void {
    const r = this.drawn?.boxes.get(id);
    if (!r) return;
    const v = this.svg.getBoundingClientRect();
    this.tx = v.width / 2 - (r.x + r.w / 2) * this.scale;
    this.ty = v.height / 2 - (r.y + r.h / 2) * this.scale;
    this.applyTransform();
  }

  /// Fits the whole map in the window, never enlarging beyond 1.1.
  fit(): void {
    const d = this.drawn;
    if (!d) return;
    const v = this.svg.getBoundingClientRect();
    if (!v.width || !v.height || !d.width || !d.height) return;
    const pad = 24;
    this.scale = clamp(Math.min((v.width - 2 * pad) / d.width, (v.height - 2 * pad) / d.height, 1.1));
    this.tx = (v.width - d.width * this.scale) / 2;
    this.ty = (v.height - d.height * this.scale) / 2;
    this.applyTransform();
  }

  zoomBy(f: number, cx?: number, cy?: number): void {
    const v = this.svg.getBoundingClientRect();
    const x = cx ?? v.width / 2;
    const y = cy ?? v.height / 2;
    const next = clamp(this.scale * f);
    const k = next / this.scale;
    this.tx = x - (x - this.tx) * k;
    this.ty = y - (y - this.ty) * k;
    this.scale = next;
    this.applyTransform();
  }

  private applyTransform(): void {
    this.viewport.setAttribute('transform', `translate(${this.tx.toFixed(1)},${this.ty.toFixed(1)}) scale(${this.scale.toFixed(4)})`);
  }

  private wire(): void {
    let press: { x: number; y: number; tx: number; ty: number; moved: boolean } | undefined;
    this.svg.addEventListener('pointerdown', (ev) => {
      if (ev.button !== 0) return;
      press = { x: ev.clientX, y: ev.clientY, tx: this.tx, ty: this.ty, moved: false };
    });
    window.addEventListener('pointermove', (ev) => {
      if (!press) return;
      const dx = ev.clientX - press.x;
      const dy = ev.clientY - press.y;
      if (!press.moved && Math.hypot(dx, dy) <= 2) return;
      press.moved = true;
      this.tx = press.tx + dx;
      this.ty = press.ty + dy;
      this.applyTransform();
    });
    window.addEventListener('pointerup', (ev) => {
      const p = press;
      press = undefined;
      if (!p || p.moved || ev.target === null) return;
      if (!this.svg.contains(ev.target as Node)) return;
      this.click(ev.target as Element);
    });
    this.svg.addEventListener('wheel', (ev) => {
      ev.preventDefault();
      const r = this.svg.getBoundingClientRect();
      this.zoomBy(Math.exp(-ev.deltaY * (ev.ctrlKey ? 0.01 : 0.0018)), ev.clientX - r.left, ev.clientY - r.top);
    }, { passive: false });
    this.svg.addEventListener('dblclick', (ev) => {
      const id = (ev.target as Element).closest<SVGGElement>('.box')?.dataset.id;
      if (!id || this.clicksOff) return;
      if (app.model?.familyNodes.has(id)) this.toggleFamily(id, true);
      else if (app.model?.byId.get(id)?.type === 'unit') this.hooks.openUnit(id);
    });
    this.svg.addEventListener('contextmenu', (ev) => {
      const id = (ev.target as Element).closest<SVGGElement>('.box')?.dataset.id;
      if (!id || !this.hooks.menu) return;
      ev.preventDefault();
      this.hooks.menu(id, ev.clientX, ev.clientY);
    });
  }

  private click(target: Element): void {
    if (this.clicksOff) return;
    const box = target.closest<SVGGElement>('.box');
    const stroke = target.closest<SVGGElement>('.stroke');
    if (box?.dataset.id) {
      if (this.hooks.boxClick?.(box.dataset.id)) return;
      this.hooks.select({ kind: 'node', id: box.dataset.id });
    } else if (stroke?.dataset.id) this.hooks.select({ kind: 'stroke', id: stroke.dataset.id });
    else this.hooks.select(undefined);
  }

  /// Folds or unfolds a family; unfolding selects its first member when asked.
  toggleFamily(id: string, selectFirst = false): void {
    const m = app.model;
    if (!m) return;
    const expanded = new Set(app.opts.expanded);
    const open = !expanded.has(id);
    if (open) expanded.add(id);
    else expanded.delete(id);
    app.opts = { ...app.opts, expanded };
    void this.refresh().then(() => {
      if (open && selectFirst) {
        const first = [...(m.families.get(id) ?? [])].sort((a, b) => label(m, a).localeCompare(label(m, b)))[0];
        if (first) this.hooks.select({ kind: 'node', id: first });
      }
    });
  }

  /// Keeps on the map only the units linked to one unit.
  focus(unit: string): void {
    const m = app.model;
    if (!m) return;
    app.opts = { ...app.opts, hidden: new Set(unitsAwayFrom(m, unit)) };
    storeHidden(m.graph.target, app.opts.hidden);
    void this.refresh();
  }

  /// Hides a unit, or every member of a family.
  hide(id: string): void {
    const m = app.model;
    if (!m) return;
    const hidden = new Set(app.opts.hidden);
    for (const u of m.families.get(id) ?? [id]) hidden.add(u);
    app.opts = { ...app.opts, hidden };
    storeHidden(m.graph.target, hidden);
    void this.refresh();
  }

  private drawBar(): void {
    const m = app.model!;
    const sm = summary(m);
    const parts: string[] = [];
    const add = (n: number, text: string): void => {
      if (n) parts.push(tp(text, n));
    };
    add(sm.repos, '{0} repo|{0} repos');
    add(sm.units, '{0} unité|{0} unités');
    add(sm.files, '{0} fichier|{0} fichiers');
    add(sm.unitCalls, "{0} appel entre unités|{0} appels entre unités");
    add(sm.routeCalls, '{0} route appelée|{0} routes appelées');
    add(sm.async, '{0} lien asynchrone|{0} liens asynchrones');
    add(sm.uses, "{0} usage de ressource|{0} usages de ressources");
    add(sm.imports, '{0} import de code|{0} imports de code');
    add(sm.packages, '{0} paquet externe|{0} paquets externes');
    const o = app.opts;
    const toggle = (text: string, on: boolean, flip: () => void): HTMLElement =>
      h('button', { class: on ? 'toggle on' : 'toggle', 'aria-pressed': on ? 'true' : 'false', on: { click: () => { flip(); void this.refresh(); } } }, t(text));
    const hiddenCount = o.hidden.size;
    fill(this.bar,
      h('div', { class: 'summary' }, parts.join(' · ')),
      h('div', { class: 'toggles' },
        toggle('Code', o.code, () => (app.opts = { ...app.opts, code: !app.opts.code })),
        toggle('Dépendances', o.deps, () => (app.opts = { ...app.opts, deps: !app.opts.deps })),
        toggle('Messages', o.topics, () => (app.opts = { ...app.opts, topics: !app.opts.topics })),
        toggle('Tests', o.tests, () => (app.opts = { ...app.opts, tests: !app.opts.tests })),
        h('button', { class: 'toggle', on: { click: () => this.toggleModules() } },
          t('Modules'), hiddenCount ? ` · ${tp('{0} masqué|{0} masqués', hiddenCount)}` : '')));
  }

  private toggleModules(): void {
    const m = app.model;
    if (!m) return;
    if (!this.modules.hidden) {
      this.modules.hidden = true;
      return;
    }
    const groups = m.repos.map((r) => {
      const units = m.units.filter((u) => u.parent === r.id).sort((a, b) => label(m, a.id).localeCompare(label(m, b.id)));
      return h('fieldset', null, h('legend', null, label(m, r.id)),
        units.map((u) => h('label', { class: 'check' },
          h('input', { type: 'checkbox', checked: !app.opts.hidden.has(u.id), on: { change: (ev: Event) => {
            const hidden = new Set(app.opts.hidden);
            if ((ev.target as HTMLInputElement).checked) hidden.delete(u.id);
            else hidden.add(u.id);
            app.opts = { ...app.opts, hidden };
            storeHidden(m.graph.target, hidden);
            void this.refresh();
          } } }),
          ' ', label(m, u.id))));
    });
    fill(this.modules,
      h('div', { class: 'modules-head' }, h('strong', null, t('Modules')),
        h('button', { on: { click: () => {
          app.opts = { ...app.opts, hidden: new Set() };
          storeHidden(m.graph.target, app.opts.hidden);
          this.modules.hidden = true;
          void this.refresh();
        } } }, t('Tout afficher'))),
      groups);
    this.modules.hidden = false;
  }

  private drawLegend(): void {
    const o = app.opts;
    const item = (k: string, text: string): HTMLElement =>
      h('span', { class: `legend-item k-${k}` }, h('i', { class: 'swatch' }), t(text));
    fill(this.legend,
      item('calls', 'appels'),
      o.topics ? item('publishes', 'publie / consomme') : item('calls_async', 'messages'),
      item('uses', 'ressources'),
      o.code ? item('imports', 'imports de code') : null,
      o.deps ? item('depends_on', 'dépendances') : null);
  }
}

/// Narrows the texts of the boxes that run past their box's right edge (wide letters, a name
/// kept whole), so that no title runs under the links beside it. All widths are read before
/// any is set, so that the page lays itself out once.
function fitTexts(viewport: SVGGElement, rects: ReadonlyMap<string, Rect>): void {
  const wide: [SVGTextElement, number][] = [];
  for (const box of viewport.querySelectorAll<SVGGElement>('.box')) {
    const r = rects.get(box.dataset.id ?? '');
    if (!r) continue;
    for (const text of box.querySelectorAll<SVGTextElement>('text')) {
      const room = r.w - 2 * Number(text.getAttribute('x') ?? 0);
      if (text.getComputedTextLength() > room) wide.push([text, room]);
    }
  }
  for (const [text, room] of wide) {
    text.setAttribute('textLength', String(room));
    text.setAttribute('lengthAdjust', 'spacingAndGlyphs');
  }
}

function clamp(x: number): number {
  return Math.min(MAX_SCALE, Math.max(MIN_SCALE, x));
}

function defs(): SVGDefsElement {
  const kinds = ['calls', 'calls_async', 'uses', 'publishes', 'consumes', 'depends_on', 'imports'];
  return s('defs', null, kinds.map((k) =>
    s('marker', { id: `arrow-${k}`, viewBox: '0 0 10 10', refX: 9, refY: 5, markerWidth: 7, markerHeight: 7, orient: 'auto-start-reverse', class: `marker k-${k}` },
      s('path', { d: 'M0,0L10,5L0,10z' }))));
}

/// Makes a member of a folded family visible by unfolding it; a topic turns topics on; a test
/// unit turns test units on. Returns true when the view options changed.
export function bringIntoView(id: string): boolean {
  const m = app.model;
  if (!m) return false;
  const n = m.byId.get(id);
  let changed = false;
  if (n?.type === 'topic' && !app.opts.topics) {
    app.opts = { ...app.opts, topics: true };
    changed = true;
  }
  const fam = m.familyOf.get(id);
  if (fam && !app.opts.expanded.has(fam)) {
    app.opts = { ...app.opts, expanded: new Set([...app.opts.expanded, fam]) };
    changed = true;
  }
  if (isTestUnit(n) && !app.opts.tests) {
    app.opts = { ...app.opts, tests: true };
    changed = true;
  }
  if (n?.type === 'unit' && app.opts.hidden.has(id)) {
    const hidden = new Set(app.opts.hidden);
    hidden.delete(id);
    app.opts = { ...app.opts, hidden };
    storeHidden(m.graph.target, hidden);
    changed = true;
  }
  return changed;
}

