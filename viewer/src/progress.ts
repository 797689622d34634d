// What the loading screen computes from the session view: how far a scan has gone, what its
// label says, how long ago a recent folder was opened, and how the preview frames of a scan are
// replayed on its final map.
import { t, tp } from './i18n';
import type { GraphFile } from './graph';
import { linkCount } from './words';

/// The scan's last progress report, as the server sends it.
export interface Report {
  step: number;
  files: number;
  bytes: number;
  repos: number;
  units: number;
  links: number;
  done: number;
  total: number;
}

export interface Scanning {
  expected_files: number | null;
  name: string;
  path: string;
}

export interface RecentFolder {
  at: number;
  files: number;
  name: string;
  path: string;
  repos: number;
}

export interface Session {
  app: boolean;
  error: string | null;
  generation: number;
  name: string | null;
  previews: [number, number];
  progress: Report | null;
  ready: boolean;
  recents: RecentFolder[];
  revision: string;
  root: string | null;
  scanning: Scanning | null;
  steps: string[];
  version: string;
}

/// The weight of each scan step, and an eleventh for preparing the map.
export const STEP_WEIGHTS = [0.01, 0.08, 0.02, 0.02, 0.62, 0.02, 0.01, 0.04, 0.13, 0.01, 0.04];

/// The fraction of the scan done, at most 0.99; undefined when it cannot be told (reading the
/// files while their expected number is not known).
export function fraction(report: Report, expectedFiles: number | null): number | undefined {
  const step = Math.max(0, Math.min(report.step, STEP_WEIGHTS.length - 1));
  let done = 0;
  for (let i = 0; i < step; i++) done += STEP_WEIGHTS[i];
  let own = 0;
  if (step === 1) {
    if (!expectedFiles) return undefined;
    own = Math.min(1, report.files / expectedFiles);
  } else if (report.total > 0) {
    own = Math.min(1, report.done / report.total);
  }
  return Math.min(0.99, done + STEP_WEIGHTS[step] * own);
}

/// The label under the progress bar.
export function progressLabel(report: Report, steps: readonly string[]): string {
  if (report.step >= steps.length) return t('Préparation de la carte');
  const step = steps[report.step] ?? '';
  if (report.total > 0) return tp('{0} : {1} / {2} fichier de code analysé…|{0} : {1} / {2} fichiers de code analysés…', report.total, step, report.done, report.total);
  return `${step}…`;
}

/// How long ago a time (milliseconds since the epoch) was, in words.
export function since(at: number, now: number): string {
  const minutes = Math.floor(Math.max(0, now - at) / 60000);
  if (minutes < 1) return t("à l'instant");
  if (minutes < 60) return t('il y a {0} min', minutes);
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return t('il y a {0} h', hours);
  const days = Math.floor(hours / 24);
  if (days === 1) return t('hier');
  return tp('il y a {0} j|il y a {0} j', days);
}

/// A pasted path without the double quotes around it.
export function cleanPath(text: string): string {
  const s = text.trim();
  return s.length >= 2 && s.startsWith('"') && s.endsWith('"') ? s.slice(1, -1).trim() : s;
}

// ---- replay ----

export interface Frame {
  step: number;
  graph: GraphFile;
}

export interface ReplayScene {
  label: string;
  nodes: string[];
  links: string[];
}

/// The scenes of a replay: the repositories first, then one scene per frame with what it brings
/// to the final map. Each node and link goes to the first frame that holds it; the last frame
/// takes the rest; frames that bring nothing are left out.
export function replayScenes(final: GraphFile, frames: readonly Frame[], steps: readonly string[]): ReplayScene[] {
  if (!frames.length) return [];
  const repos = final.nodes.filter((n) => n.type === 'repo').map((n) => n.id);
  const given = new Set<string>(repos);
  const givenLinks = new Set<string>();
  const finalNodes = new Set(final.nodes.map((n) => n.id));
  const finalLinks = new Set(final.edges.map((e) => e.id));
  const scenes: ReplayScene[] = [{ label: t('Repérage des repos'), nodes: repos, links: [] }];
  frames.forEach((f, i) => {
    const last = i === frames.length - 1;
    const nodes = (last ? final.nodes.map((n) => n.id) : f.graph.nodes.map((n) => n.id).filter((id) => finalNodes.has(id)))
      .filter((id) => !given.has(id));
    const links = (last ? final.edges.map((e) => e.id) : f.graph.edges.map((e) => e.id).filter((id) => finalLinks.has(id)))
      .filter((id) => !givenLinks.has(id));
    for (const id of nodes) given.add(id);
    for (const id of links) givenLinks.add(id);
    if (!nodes.length && !links.length) return;
    scenes.push({ label: f.step < steps.length ? steps[f.step] : t('Préparation de la carte'), nodes, links });
  });
  return scenes;
}

/// What a scene adds, in words.
export function sceneSummary(final: GraphFile, sc: ReplayScene): string {
  const types = new Map(final.nodes.map((n) => [n.id, n.type]));
  const linkTypes = new Map(final.edges.map((e) => [e.id, e.type]));
  const parts: string[] = [];
  const units = sc.nodes.filter((id) => types.get(id) === 'unit').length;
  const resources = sc.nodes.filter((id) => types.get(id) === 'resource').length;
  if (units) parts.push(tp('{0} unité|{0} unités', units));
  if (resources) parts.push(tp('{0} ressource|{0} ressources', resources));
  const byKind = new Map<string, number>();
  for (const id of sc.links) {
    const k = linkTypes.get(id) ?? '';
    byKind.set(k, (byKind.get(k) ?? 0) + 1);
  }
  for (const [k, n] of [...byKind].sort()) parts.push(linkCount(k, n));
  return parts.length ? parts.join(' · ') : t('rien de nouveau sur la carte');
}

/// Milliseconds between two nodes of a scene, and between two links.
export const nodeStep = (count: number): number => Math.min(60, 1500 / Math.max(count, 1));
export const linkStep = (count: number): number => Math.max(25, Math.min(90, 2600 / Math.max(count, 1)));
