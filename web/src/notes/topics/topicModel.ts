import { markdownToNoteHtml } from '../../foundation/html';
import type { NoteRecord } from '../../foundation/types';
import { noteSource } from '../noteSource';
import { stripTags, type NoteConnection } from './connections';

export type ClusterType = 'ai_semantic' | 'app_context';

export interface TopicCluster {
  id: string;
  name: string;
  type: ClusterType;
  notes: NoteRecord[];
  appSources: string[];
}

const distinct = (values: string[]): string[] => [...new Set(values)];

const GROUP_RULES: Array<[string[], string]> = [
  [['chrome', 'edge', 'browser'], 'Web & Documentation'],
  [['code', 'studio', 'cursor'], 'Code & Development'],
  [['slack', 'teams', 'discord'], 'Communication & Chat'],
  [['cmd', 'terminal', 'bash'], 'Terminal & System'],
];

function groupName(note: NoteRecord): string {
  const { appName, windowTitle } = noteSource(note);
  const name = appName || windowTitle || 'General Workspace Notes';
  const lower = name.toLowerCase();
  return GROUP_RULES.find(([words]) => words.some((word) => lower.includes(word)))?.[1] ?? name;
}

/** Connected groups of related notes named by their topics, then the other notes by application; largest first. */
export function buildTopicClusters(notes: readonly NoteRecord[], connections: readonly NoteConnection[]): TopicCluster[] {
  if (notes.length === 0) return [];
  const clusters: TopicCluster[] = [];
  let unclustered: NoteRecord[] = [...notes];

  if (connections.length > 0) {
    const byId = new Map(notes.map((note) => [note.id, note]));
    const neighbours = new Map<string, Set<string>>(notes.map((note) => [note.id, new Set()]));
    const topics = new Map<string, string>();
    for (const entry of connections) {
      if (!entry || typeof entry.noteId !== 'string' || !byId.has(entry.noteId)) continue;
      if (typeof entry.topicName === 'string' && entry.topicName) topics.set(entry.noteId, entry.topicName);
      for (const related of Array.isArray(entry.relatedNoteIds) ? entry.relatedNoteIds : []) {
        if (!byId.has(related) || related === entry.noteId) continue;
        neighbours.get(entry.noteId)!.add(related);
        neighbours.get(related)!.add(entry.noteId);
      }
    }
    const placed = new Set<string>();
    unclustered = [];
    for (const start of notes) {
      if (placed.has(start.id)) continue;
      const component: NoteRecord[] = [];
      const queue = [start.id];
      for (let head = 0; head < queue.length; head++) {
        const id = queue[head];
        if (placed.has(id)) continue;
        placed.add(id);
        component.push(byId.get(id)!);
        for (const next of neighbours.get(id)!) if (!placed.has(next)) queue.push(next);
      }
      if (component.length < 2) {
        unclustered.push(start);
        continue;
      }
      // The topic most notes carry; a tie goes to the one met first.
      const counts = new Map<string, number>();
      for (const note of component) {
        const topic = topics.get(note.id);
        if (topic) counts.set(topic, (counts.get(topic) ?? 0) + 1);
      }
      let name = '';
      let best = 0;
      for (const [topic, count] of counts) if (count > best) [name, best] = [topic, count];
      clusters.push({
        id: `ai-cluster-${clusters.length}`,
        name: name || `Semantic Topic ${clusters.length + 1}`,
        type: 'ai_semantic',
        notes: component,
        appSources: distinct(component.map((note) => noteSource(note).appName || note.contextBinding?.identifier || 'General Note')),
      });
    }
  }

  const groups = new Map<string, NoteRecord[]>();
  for (const note of unclustered) {
    const name = groupName(note);
    const group = groups.get(name);
    if (group) group.push(note);
    else groups.set(name, [note]);
  }
  for (const [name, members] of groups) {
    clusters.push({
      id: `context-cluster-${clusters.length}`,
      name,
      type: 'app_context',
      notes: members,
      appSources: distinct(members.map((note) => noteSource(note).appName || 'General')),
    });
  }
  // Stable: equal sizes keep the order they were built in.
  return clusters.sort((a, b) => b.notes.length - a.notes.length);
}

/** The clusters the list shows for a type filter and a search text. */
export function filterClusters(clusters: readonly TopicCluster[], typeFilter: string, search: string): TopicCluster[] {
  const needle = search.toLowerCase();
  const searching = search.trim() !== '';
  return clusters.filter(
    (cluster) =>
      (typeFilter === 'all' || cluster.type === typeFilter) &&
      (!searching ||
        cluster.name.toLowerCase().includes(needle) ||
        cluster.notes.some(
          (note) => (note.title ?? '').toLowerCase().includes(needle) || (note.content ?? '').toLowerCase().includes(needle),
        )),
  );
}

// ---- Synthesis and master note -------------------------------------------------------------------

export const SYNTHESIS_TEXT_LIMIT = 12_000;

/** What a cluster's synthesis asks the model about. */
export function synthesisRequest(cluster: TopicCluster): string {
  let text = cluster.notes.map((note) => `### ${note.title || 'Note'}\n${stripTags(note.content)}`).join('\n\n');
  if (text.length > SYNTHESIS_TEXT_LIMIT) text = `${text.slice(0, SYNTHESIS_TEXT_LIMIT)}\n\n…(truncated)`;
  return `Synthesize these ${cluster.notes.length} notes into a structured executive overview with key highlights, themes, and actionable points:\n\n${text}`;
}

/** Markdown only escapes what it reads as its own: a title stays its words, whatever they hold. */
function markdownLiteral(text: string): string {
  return text.replace(/[\\`*_{}[\]()#+\-.!|<>&~]/g, (c) => `\\${c}`);
}

/**
 * The master note's Markdown. Titles are note HTML: their text goes in as escaped literal text,
 * so a title holding Markdown or tags shows as typed.
 */
export function masterNoteMarkdown(cluster: TopicCluster, synthesis: string | undefined, titleText: (html: string) => string): string {
  const lines = cluster.notes
    .map((note) => {
      const title = titleText(note.title ?? '').trim() || 'Untitled Note';
      return `- **${markdownLiteral(title)}** (${markdownLiteral(noteSource(note).appName || 'Workspace')})`;
    })
    .join('\n');
  return `## 📌 Topic Master Summary: ${markdownLiteral(cluster.name)}\n\n${synthesis ? `${synthesis}\n\n` : ''}### Included Notes (${cluster.notes.length})\n${lines}`;
}

/** The master note as note HTML, ready to store. */
export function masterNoteHtml(cluster: TopicCluster, synthesis: string | undefined, titleText: (html: string) => string): string {
  return markdownToNoteHtml(masterNoteMarkdown(cluster, synthesis, titleText));
}

// ---- Brain graph ---------------------------------------------------------------------------------

export const GRAPH_NODE_LIMIT = 120;

export interface GraphNode {
  id: string;
  name: string;
  snippet: string;
  app: string;
  degree: number;
  val: number;
  color: string;
}

export interface GraphLink {
  source: string;
  target: string;
}

export interface BrainGraphData {
  nodes: GraphNode[];
  links: GraphLink[];
}

const NODE_COLOURS: Array<[string[], string]> = [
  [['code', 'studio', 'cursor'], '#6366f1'],
  [['chrome', 'edge', 'browser'], '#3b82f6'],
  [['slack', 'chat', 'teams'], '#ec4899'],
  [['figma', 'design'], '#f97316'],
];

export function nodeColour(appName: string | undefined): string {
  const lower = (appName ?? '').toLowerCase();
  return NODE_COLOURS.find(([words]) => words.some((word) => lower.includes(word)))?.[1] ?? '#8b5cf6';
}

/** The connected notes as graph nodes (at most 120) and one link per related pair. */
export function buildBrainGraphData(notes: readonly NoteRecord[], connections: readonly NoteConnection[]): BrainGraphData {
  const related = new Map<string, string[]>();
  const connected = new Set<string>();
  for (const entry of connections) {
    if (!entry || typeof entry.noteId !== 'string') continue;
    const ids = Array.isArray(entry.relatedNoteIds) ? entry.relatedNoteIds : [];
    related.set(entry.noteId, ids);
  }
  for (const entry of connections) {
    if (!entry || typeof entry.noteId !== 'string' || !Array.isArray(entry.relatedNoteIds) || entry.relatedNoteIds.length === 0) continue;
    connected.add(entry.noteId);
    for (const id of entry.relatedNoteIds) connected.add(id);
  }
  const byId = new Map(notes.map((note) => [note.id, note]));
  const nodes: GraphNode[] = [];
  for (const id of connected) {
    if (nodes.length >= GRAPH_NODE_LIMIT) break;
    const note = byId.get(id);
    if (!note) continue;
    const text = stripTags(note.content).trim();
    const degree = (related.get(id) ?? []).filter((other) => connected.has(other)).length;
    const appName = noteSource(note).appName;
    nodes.push({
      id,
      name: stripTags(note.title).trim() || text.slice(0, 24) || 'Untitled Note',
      snippet: text.slice(0, 80),
      app: appName || 'Workspace',
      degree,
      val: Math.min(3 + 2.5 * degree, 14),
      color: nodeColour(appName),
    });
  }
  const kept = new Set(nodes.map((node) => node.id));
  const pairs = new Set<string>();
  const links: GraphLink[] = [];
  for (const node of nodes) {
    for (const other of related.get(node.id) ?? []) {
      if (other === node.id || !kept.has(other)) continue;
      const pair = node.id < other ? `${node.id}\u0000${other}` : `${other}\u0000${node.id}`;
      if (pairs.has(pair)) continue;
      pairs.add(pair);
      links.push({ source: node.id, target: other });
    }
  }
  return { nodes, links };
}
