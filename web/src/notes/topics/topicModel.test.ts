import { describe, expect, it } from 'vitest';
import { noteHtmlToText } from '../../foundation/html';
import type { NoteRecord } from '../../foundation/types';
import { testNote } from '../../testing/notes';
import type { NoteConnection } from './connections';
import { buildBrainGraphData, buildTopicClusters, filterClusters, masterNoteHtml, synthesisRequest } from './topicModel';

const bound = (type: 'process' | 'window' | 'url' | 'domain', identifier: string) => ({ contextBinding: { type, identifier } });
const names = (notes: NoteRecord[]) => notes.map((note) => note.id);
const link = (noteId: string, relatedNoteIds: string[], topicName?: string): NoteConnection => ({ noteId, relatedNoteIds, topicName });

describe('topic clusters', () => {
  it.each<[string, NoteConnection[], string]>([
    ['the topic most notes carry', [link('a', ['b', 'c'], 'A'), link('b', ['a'], 'B'), link('c', ['a'], 'B')], 'B'],
    ['between equals, the one placed first', [link('a', ['b'], 'A'), link('b', ['a'], 'B')], 'A'],
    ['"Semantic Topic" and its place without topics', [link('a', ['b'])], 'Semantic Topic 1'],
  ])('a cluster is named by %s', (_, connections, name) => {
    const notes = ['a', 'b', 'c'].map((id) => testNote(id));
    expect(buildTopicClusters(notes, connections)[0]).toMatchObject({ id: 'ai-cluster-0', name, type: 'ai_semantic' });
  });

  it('walks related notes breadth-first; a relation through a missing note joins nothing; the rest go to application groups', () => {
    const notes = [
      testNote('a', bound('process', 'C:\\Apps\\Code.exe')),
      testNote('x', bound('url', 'https://docs.example.com/page')),
      testNote('b', bound('window', 'Inbox - Slack')),
      testNote('c'),
      testNote('d'),
      testNote('e', bound('process', 'bash')),
    ];
    const connections = [
      link('a', ['c', 'b'], 'Launch'),
      link('d', ['gone']),
      link('e', ['gone'], 'Alone'),
      link('gone', ['d', 'e']),
      null as unknown as NoteConnection,
      { relatedNoteIds: ['a'] } as unknown as NoteConnection,
    ];
    const clusters = buildTopicClusters(notes, connections);
    expect(clusters.map((cluster) => [cluster.id, cluster.name, names(cluster.notes), cluster.appSources])).toEqual([
      ['ai-cluster-0', 'Launch', ['a', 'c', 'b'], ['code', 'General Note', 'Slack']],
      // Equal sizes keep the order they were built in.
      ['context-cluster-1', 'Web & Documentation', ['x'], ['browser']],
      ['context-cluster-2', 'General Workspace Notes', ['d'], ['General']],
      ['context-cluster-3', 'Terminal & System', ['e'], ['bash']],
    ]);
  });

  it('without connections every note is grouped by application, largest group first', () => {
    const notes = [
      testNote('1'),
      testNote('2', bound('domain', 'github.com')),
      testNote('3', bound('process', 'chrome')),
      testNote('4'),
      testNote('5', bound('url', 'https://example.com/a')),
      testNote('6', bound('process', 'slack')),
    ];
    const clusters = buildTopicClusters(notes, []);
    expect(clusters.map((cluster) => [cluster.id, cluster.name, names(cluster.notes), cluster.appSources])).toEqual([
      ['context-cluster-1', 'Web & Documentation', ['2', '3', '5'], ['browser', 'chrome']],
      ['context-cluster-0', 'General Workspace Notes', ['1', '4'], ['General']],
      ['context-cluster-2', 'Communication & Chat', ['6'], ['slack']],
    ]);
    expect(buildTopicClusters([], [link('a', ['b'])])).toEqual([]);
  });

  it('the list filter reads the name and the notes as stored, and the type', () => {
    const notes = [testNote('a', { title: '<b>Budget</b>' }), testNote('b'), testNote('c', bound('process', 'code'))];
    const clusters = buildTopicClusters(notes, [link('a', ['b'], 'Money Talk')]);
    expect(filterClusters(clusters, 'all', 'money').map((c) => c.name)).toEqual(['Money Talk']);
    expect(filterClusters(clusters, 'all', '<b>bud').map((c) => c.name)).toEqual(['Money Talk']);
    expect(filterClusters(clusters, 'app_context', '').map((c) => c.name)).toEqual(['Code & Development']);
    expect(filterClusters(clusters, 'all', '   ')).toHaveLength(2);
  });
});

describe('brain graph data', () => {
  it('keeps the first 120 connected notes in the order they were met, one link per pair between kept notes', () => {
    const notes = Array.from({ length: 150 }, (_, i) => testNote(`n${String(i).padStart(3, '0')}`, { content: `<p>note ${i}</p>` }));
    const connections = notes.map((note, i) => link(note.id, [notes[(i + 1) % 150].id, notes[(i + 149) % 150].id]));
    const { nodes, links } = buildBrainGraphData(notes, connections);
    expect(nodes).toHaveLength(120);
    expect(nodes[0].id).toBe('n000');
    expect(nodes[1].id).toBe('n001');
    // n000 met n001 and n149 first; n149 is among the kept, in its place.
    expect(nodes[2].id).toBe('n149');
    const kept = new Set(nodes.map((node) => node.id));
    const pairs = links.map((l) => [l.source, l.target].sort().join('|'));
    expect(new Set(pairs).size).toBe(pairs.length);
    for (const l of links) expect(kept.has(l.source) && kept.has(l.target)).toBe(true);
  });

  it('names, sizes and colours a node; a note listed only by another has degree 0', () => {
    const notes = [
      testNote('a', { title: '<b>Plan</b> ', content: '<p>Ship it</p>', ...bound('process', 'figma') }),
      testNote('b', { content: `<p>  ${'long words '.repeat(10)}</p>`, ...bound('domain', 'news.example') }),
      testNote('c', bound('window', 'General - Teams')),
    ];
    const { nodes, links } = buildBrainGraphData(notes, [link('a', ['b', 'c', 'a']), link('b', []), link('missing', ['a'])]);
    expect(nodes.map((n) => [n.id, n.name, n.app, n.degree, n.val, n.color])).toEqual([
      ['a', 'Plan', 'figma', 3, 10.5, '#f97316'],
      ['b', 'long words long words lo', 'browser', 0, 3, '#3b82f6'],
      ['c', 'Untitled Note', 'Microsoft Teams', 0, 3, '#ec4899'],
    ]);
    expect(nodes[1].snippet).toHaveLength(80);
    expect(links).toEqual([
      { source: 'a', target: 'b' },
      { source: 'a', target: 'c' },
    ]);
  });
});

describe('synthesis and master note', () => {
  it('the synthesis reads each note as a heading and its text, cut at 12,000 characters', () => {
    const notes = [testNote('a', { title: 'One', content: `<p>${'x'.repeat(13_000)}</p>` }), testNote('b', { content: '<p>two</p>' })];
    const [cluster] = buildTopicClusters(notes, [link('a', ['b'], 'T')]);
    const request = synthesisRequest(cluster);
    expect(request.startsWith('Synthesize these 2 notes into a structured executive overview with key highlights, themes, and actionable points:\n\n### One\nxxx')).toBe(true);
    expect(request.endsWith(`${'x'.repeat(10)}\n\n…(truncated)`)).toBe(true);
    expect(request.length).toBe(request.indexOf('### One') + 12_000 + '\n\n…(truncated)'.length);

    const short = synthesisRequest(buildTopicClusters([testNote('a', { content: '<p>a</p>' }), testNote('b')], [link('a', ['b'])])[0]);
    expect(short.endsWith('### Note\na\n\n### Note\n')).toBe(true);
  });

  it('is note HTML with its headings, one list item per note, titles as typed text', () => {
    const notes = [
      testNote('a', { title: 'R&amp;D &lt;draft&gt;', ...bound('process', 'code') }),
      testNote('b', { title: '**not bold** &lt;img src=x onerror=alert(1)&gt;' }),
      testNote('c'),
    ];
    const [cluster] = buildTopicClusters(notes, [link('a', ['b', 'c'], 'Lab Work')]);
    for (const synthesis of ['Key **point**\n\n- first', undefined]) {
      const html = masterNoteHtml(cluster, synthesis, noteHtmlToText);
      const page = new DOMParser().parseFromString(html, 'text/html').body;
      expect(page.querySelector('h2')?.textContent).toBe('📌 Topic Master Summary: Lab Work');
      expect(page.querySelector('h3')?.textContent).toBe('Included Notes (3)');
      const items = Array.from(page.querySelectorAll('h3 + ul > li')).map((li) => li.textContent);
      expect(items).toEqual(['R&D <draft> (code)', '**not bold** <img src=x onerror=alert(1)> (Workspace)', 'Untitled Note (Workspace)']);
      expect(page.querySelectorAll('img')).toHaveLength(0);
      expect(page.querySelector('strong')?.textContent).toBe(synthesis ? 'point' : 'R&D <draft>');
    }
  });
});
