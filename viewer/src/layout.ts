// The layout of the map: the graph handed to the layout engine (boxes inside repository frames,
// units without visible links gathered in a sub-frame), and the packing of frames in rows when
// no stroke joins two of them.
import { isTestUnit, label, type Model, type Scene } from './model';
import { tp } from './i18n';

export interface ElkNode {
  id: string;
  width?: number;
  height?: number;
  x?: number;
  y?: number;
  layoutOptions?: Record<string, string>;
  labels?: { text: string }[];
  children?: ElkNode[];
  edges?: ElkEdge[];
}

export interface ElkEdge {
  id: string;
  sources: string[];
  targets: string[];
  sections?: { startPoint: Pt; endPoint: Pt; bendPoints?: Pt[] }[];
  container?: string;
}

export interface Pt {
  x: number;
  y: number;
}

export const BOX_SIZES: Record<string, [number, number]> = {
  unit: [236, 66],
  family: [236, 66],
  resource: [188, 46],
  topic: [210, 34],
};

export const ROOT_OPTIONS: Record<string, string> = {
  'elk.algorithm': 'layered',
  'elk.direction': 'LEFT',
  'elk.hierarchyHandling': 'INCLUDE_CHILDREN',
  'elk.edgeRouting': 'ORTHOGONAL',
  'elk.layered.spacing.nodeNodeBetweenLayers': '56',
  'elk.spacing.nodeNode': '22',
  'elk.layered.spacing.edgeNodeBetweenLayers': '24',
  'elk.spacing.edgeEdge': '10',
  'elk.layered.nodePlacement.strategy': 'NETWORK_SIMPLEX',
  'elk.layered.crossingMinimization.strategy': 'LAYER_SWEEP',
  'elk.layered.considerModelOrder.strategy': 'NODES_AND_EDGES',
  'elk.layered.mergeEdges': 'true',
};

export const REPO_OPTIONS: Record<string, string> = {
  'elk.padding': '[top=48,left=24,bottom=24,right=24]',
};

export const LONELY_OPTIONS: Record<string, string> = {
  'elk.algorithm': 'rectpacking',
  'elk.aspectRatio': '2.4',
  'elk.spacing.nodeNode': '12',
  'elk.padding': '[top=38,left=14,bottom=14,right=14]',
};

const FIRST_LAYER = { 'elk.layered.layering.layerConstraint': 'FIRST' };

/// The id of a repository's sub-frame of units without visible links.
export const lonelyId = (repo: string): string => `lonely:${repo}`;

const byId = (a: { id: string }, b: { id: string }): number => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

/// The type of a box: a unit, a family, a resource or a topic.
export function boxType(m: Model, id: string): string {
  if (m.familyNodes.has(id)) return 'family';
  return m.byId.get(id)?.type ?? 'unit';
}

function boxNode(m: Model, id: string): ElkNode {
  const [width, height] = BOX_SIZES[boxType(m, id)] ?? BOX_SIZES.resource;
  const n: ElkNode = { id, width, height };
  if (isTestUnit(m.byId.get(id))) n.layoutOptions = { ...FIRST_LAYER };
  return n;
}

/// The number of distinct boxes that import a box through the code links of the scene.
function importers(s: Scene): Map<string, number> {
  const sets = new Map<string, Set<string>>();
  for (const k of [...s.strokes, ...s.hiddenCode]) {
    if (k.type !== 'imports') continue;
    let set = sets.get(k.target);
    if (!set) sets.set(k.target, (set = new Set()));
    set.add(k.source);
  }
  return new Map([...sets].map(([id, set]) => [id, set.size]));
}

/// Beyond this many boxes, one layout of the whole hierarchy takes minutes (its cost grows much
/// faster than the number of boxes, and so does that of frames joined by edges at the top):
/// each frame is then laid out on its own with the same options, the frames are packed in rows,
/// and the links between frames are drawn from box to box.
export const SEPARATE_ABOVE = 200;

/// The graph handed to the layout engine for a scene.
export function elkGraph(m: Model, s: Scene): ElkNode {
  const repoOf = (id: string): string | undefined => {
    const parent = m.familyNodes.get(id)?.parent ?? m.byId.get(id)?.parent;
    return parent && m.repos.some((r) => r.id === parent) ? parent : undefined;
  };
  const touched = new Set<string>();
  for (const k of [...s.strokes, ...s.hiddenCode]) {
    touched.add(k.source);
    touched.add(k.target);
  }
  const counts = importers(s);
  const inRepo = new Map<string, string[]>();
  const free: string[] = [];
  for (const b of s.boxes) {
    const r = repoOf(b);
    if (r) {
      const list = inRepo.get(r);
      if (list) list.push(b);
      else inRepo.set(r, [b]);
    } else free.push(b);
  }
  const children: ElkNode[] = [];
  for (const repo of [...inRepo.keys()].sort()) {
    const members = inRepo.get(repo)!.sort();
    const unitLike = (b: string): boolean => ['unit', 'family'].includes(boxType(m, b));
    const lonely = members.filter((b) => !touched.has(b) && unitLike(b));
    const linked = members.filter((b) => !lonely.includes(b));
    const kids: ElkNode[] = linked.map((b) => boxNode(m, b));
    if (lonely.length === 1 && linked.length === 0) kids.push(boxNode(m, lonely[0]));
    else if (lonely.length) {
      lonely.sort((a, b) => (counts.get(b) ?? 0) - (counts.get(a) ?? 0) || (a < b ? -1 : a > b ? 1 : 0));
      kids.push({
        id: lonelyId(repo),
        layoutOptions: { ...LONELY_OPTIONS },
        labels: [{ text: tp('Sans lien visible · {0} unité|Sans lien visible · {0} unités', lonely.length) }],
        children: lonely.map((b) => boxNode(m, b)),
      });
    }
    children.push({ id: repo, layoutOptions: { ...REPO_OPTIONS }, labels: [{ text: label(m, repo) }], children: kids.sort(byId) });
  }
  for (const b of free.sort()) children.push(boxNode(m, b));
  const all = [...s.strokes, ...s.hiddenCode];
  if (s.boxes.length <= SEPARATE_ABOVE) {
    const edges: ElkEdge[] = all.map((k) => ({ id: k.id, sources: [k.source], targets: [k.target] }));
    return { id: 'root', layoutOptions: { ...ROOT_OPTIONS }, children, edges };
  }
  // Each link inside one frame goes to that frame; links between frames are left to the
  // drawing.
  const frameOf = new Map<string, string>();
  const walk = (n: ElkNode, top: string): void => {
    frameOf.set(n.id, top);
    for (const c of n.children ?? []) walk(c, top);
  };
  for (const c of children) walk(c, c.id);
  const tops = new Map(children.map((c) => [c.id, c]));
  for (const k of all) {
    const a = frameOf.get(k.source);
    if (a && a === frameOf.get(k.target) && a !== k.source) (tops.get(a)!.edges ??= []).push({ id: k.id, sources: [k.source], targets: [k.target] });
  }
  return { id: 'root', layoutOptions: { ...ROOT_OPTIONS, 'elk.hierarchyHandling': 'SEPARATE_CHILDREN' }, children, edges: [] };
}

/// True when some stroke joins two different frames (a free box is a frame of its own).
export function joinsFrames(graph: ElkNode): boolean {
  const frameOf = new Map<string, string>();
  const walk = (n: ElkNode, frame: string): void => {
    frameOf.set(n.id, frame);
    for (const c of n.children ?? []) walk(c, frame);
  };
  for (const top of graph.children ?? []) walk(top, top.id);
  return (graph.edges ?? []).some((e) => frameOf.get(e.sources[0]) !== frameOf.get(e.targets[0]));
}

export interface Frame {
  id: string;
  width: number;
  height: number;
}

export interface Packed {
  positions: Map<string, Pt>;
  width: number;
  height: number;
}

function packWithin(frames: Frame[], limit: number, gap: number): Packed {
  const positions = new Map<string, Pt>();
  let x = 0;
  let y = 0;
  let rowHeight = 0;
  let width = 0;
  for (const f of frames) {
    if (x > 0 && x + f.width > limit) {
      y += rowHeight + gap;
      x = 0;
      rowHeight = 0;
    }
    positions.set(f.id, { x, y });
    x += f.width + gap;
    rowHeight = Math.max(rowHeight, f.height);
    width = Math.max(width, x - gap);
  }
  return { positions, width, height: y + rowHeight };
}

/// Frames packed in rows, tallest first: every row width equal to the summed widths of the
/// first k frames is tried, and the packing that can be drawn largest in a window of the given
/// aspect ratio (width / height) is kept.
export function packRows(frames: readonly Frame[], aspect: number, gap = 40): Packed {
  const order = [...frames].sort((a, b) => b.height - a.height || byId(a, b));
  let best: Packed | undefined;
  let bestScale = -1;
  let sum = 0;
  for (let k = 0; k < order.length; k++) {
    sum += order[k].width + (k ? gap : 0);
    const p = packWithin(order, sum, gap);
    const scale = Math.min(aspect / Math.max(p.width, 1), 1 / Math.max(p.height, 1));
    if (scale > bestScale) {
      bestScale = scale;
      best = p;
    }
  }
  return best ?? { positions: new Map(), width: 0, height: 0 };
}
