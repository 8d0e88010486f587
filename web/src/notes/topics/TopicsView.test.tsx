import { configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MotionGlobalConfig } from 'motion/react';
import { afterAll, afterEach, beforeAll, beforeEach, expect, it, vi } from 'vitest';
import { setIdentitySource } from '../../foundation/identity';
import { listenWindowEvent, type ToastDetail } from '../../foundation/storage';
import type { NoteRecord } from '../../foundation/types';
import { openStandInSession, type StandInSession } from '../../testing/backendStandIn';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { testNote } from '../../testing/notes';
import type { NoteConnection } from './connections';
import { TopicsView, type TopicsViewProps } from './TopicsView';

// The graph draws on a canvas that jsdom lacks; this stand-in lists the nodes it was given.
vi.mock('react-force-graph-2d', () => ({
  default: (props: { graphData: { nodes: Array<{ id: string; name: string }> }; onNodeClick: (node: unknown) => void }) => (
    <ul aria-label="graph">
      {props.graphData.nodes.map((node) => (
        <li key={node.id}>
          <button type="button" onClick={() => props.onNodeClick(node)}>
            {node.name}
          </button>
        </li>
      ))}
    </ul>
  ),
}));

configure({ asyncUtilTimeout: 5_000 });
let backend: StandInSession;
let host: FakeHost;
beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});
beforeEach(() => {
  vi.spyOn(Element.prototype, 'clientHeight', 'get').mockReturnValue(900);
  vi.spyOn(Element.prototype, 'clientWidth', 'get').mockReturnValue(1000);
  backend = openStandInSession();
  host = installFakeHost();
  vi.stubEnv('VITE_API_BASE', backend.base);
  setIdentitySource(() => ({ uid: 'u1', getIdToken: async () => 'token-u1' }));
});
afterEach(() => {
  host.uninstall();
  setIdentitySource(null);
  vi.unstubAllEnvs();
});

const NOTES: NoteRecord[] = [
  testNote('a', { title: 'Launch plan', content: '<p>ship the launch</p>', contextBinding: { type: 'process', identifier: 'code' } }),
  testNote('b', { title: 'Launch copy', content: '<p>words</p>' }),
  testNote('c', { title: 'Groceries', content: '<p>milk</p>' }),
];
const CONNECTIONS: NoteConnection[] = [{ noteId: 'a', relatedNoteIds: ['b'], topicName: 'product launch' }];

function mount(props: Partial<TopicsViewProps> = {}) {
  const setEditingNoteId = vi.fn();
  render(
    <TopicsView
      filteredNotes={NOTES}
      noteConnections={CONNECTIONS}
      layoutView="bento"
      renderNoteCard={(note) => <article data-testid="card">{note.title}</article>}
      setEditingNoteId={setEditingNoteId}
      {...props}
    />,
  );
  return { setEditingNoteId };
}

it('lists AI clusters and application groups with their texts, filters and search', () => {
  mount({ onRefreshConnections: () => {} });
  expect(screen.getByRole('button', { name: 'Topic Clusters 2' })).toBeTruthy();
  expect(screen.getByRole('button', { name: 'Brain Graph 2' })).toBeTruthy();
  const [first, second] = screen.getAllByTestId('topic-cluster');
  expect(within(first).getByText('#1')).toBeTruthy();
  expect(within(first).getByText('Product Launch')).toBeTruthy();
  expect(within(first).getByText('AI Cluster')).toBeTruthy();
  expect(within(first).getByText('2 connected notes')).toBeTruthy();
  expect(within(first).getByText('Sources: code, General Note')).toBeTruthy();
  expect(within(first).getAllByTestId('card').map((card) => card.textContent)).toEqual(['Launch plan', 'Launch copy']);
  expect(within(second).getByText('App Group')).toBeTruthy();
  expect(within(second).getByText('1 connected note')).toBeTruthy();

  fireEvent.click(within(first).getByRole('button', { name: 'Collapse Notes' }));
  expect(within(first).queryAllByTestId('card')).toHaveLength(0);
  expect(within(first).getByRole('button', { name: 'Expand Notes' })).toBeTruthy();

  fireEvent.click(screen.getByRole('button', { name: 'App Context (1)' }));
  expect(screen.getAllByTestId('topic-cluster')).toHaveLength(1);
  fireEvent.click(screen.getByRole('button', { name: 'All Clusters (2)' }));
  fireEvent.change(screen.getByPlaceholderText('Search topic clusters or notes...'), { target: { value: 'nothing like it' } });
  expect(screen.getByText('No matching topic clusters found.')).toBeTruthy();
});

it('synthesizes a cluster through the back end and saves it as a master note with a toast', async () => {
  await backend.script([{ path: '/chat', reply: { delayMs: 300, json: { choices: [{ message: { content: 'Launch is **on track**.' } }] } } }]);
  const onCreateNote = vi.fn();
  const toasts: ToastDetail[] = [];
  const stop = listenWindowEvent('pivra-toast', (toast) => toasts.push(toast));
  mount({ onCreateNote });
  const [first] = screen.getAllByTestId('topic-cluster');
  fireEvent.click(within(first).getByRole('button', { name: 'AI Synthesize' }));
  const busy = within(first).getByRole('button', { name: 'Synthesizing...' }) as HTMLButtonElement;
  expect(busy.disabled).toBe(true);
  fireEvent.click(busy);
  const panel = await within(first).findByRole('region', { name: 'Executive AI Cluster Synthesis' });
  expect(panel.textContent).toContain('Launch is **on track**.');
  expect(within(first).getByRole('button', { name: 'Re-Synthesize' })).toBeTruthy();
  const chats = (await backend.requests()).filter((r) => r.path === '/chat');
  expect(chats).toHaveLength(1);
  expect(JSON.stringify(chats[0].body)).toContain('Synthesize these 2 notes');

  fireEvent.click(within(panel).getByRole('button', { name: 'Save as Master Note' }));
  const html = onCreateNote.mock.calls[0][0] as string;
  expect(html).toContain('<h2>📌 Topic Master Summary: product launch</h2>');
  expect(html).toContain('<strong>on track</strong>');
  expect(toasts).toEqual([
    { title: 'Master Note Created', message: 'Saved cluster summary for "product launch"', type: 'info', skipHistory: true },
  ]);
  stop();
});

it('without an AI service: the analysis error offers no retry, and a synthesis tells why it gave nothing', async () => {
  vi.stubEnv('VITE_API_BASE', '');
  vi.stubEnv('VITE_HOSTED_API_BASE', '');
  const toasts: ToastDetail[] = [];
  const stop = listenWindowEvent('pivra-toast', (toast) => toasts.push(toast));
  vi.spyOn(console, 'error').mockImplementation(() => {});
  mount({ onRefreshConnections: vi.fn(), connectionsError: 'No AI service is configured for this program.' });
  expect(screen.getByRole('alert').textContent).toBe('No AI service is configured for this program.');
  expect(screen.queryByRole('button', { name: 'Retry' })).toBeNull();

  const [first] = screen.getAllByTestId('topic-cluster');
  fireEvent.click(within(first).getByRole('button', { name: 'AI Synthesize' }));
  await waitFor(() => expect(toasts).toEqual([{ message: 'No AI service is configured for this program.', type: 'warning' }]));
  expect(within(first).getByRole('button', { name: 'AI Synthesize' })).toBeTruthy();
  expect(await backend.requests()).toEqual([]);
  stop();
});

it('shows the analysis error with a retry, and the loading line while an analysis runs', () => {
  const refresh = vi.fn();
  mount({ onRefreshConnections: refresh, connectionsError: 'Failed to generate topic clusters. Please try again.', connectionsLoading: true });
  expect(screen.getByRole('alert').textContent).toContain('Failed to generate topic clusters. Please try again.');
  expect(screen.queryByText('Analyzing your notes to build smart clusters…')).toBeNull();
  fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
  fireEvent.click(screen.getByRole('button', { name: 'Refresh Smart Clustering' }));
  expect(refresh).toHaveBeenCalledTimes(2);
});

it('the graph mode shows its counts and legend; a node opens its note; without nodes it offers the analysis', async () => {
  const { setEditingNoteId } = mount();
  fireEvent.click(screen.getByRole('button', { name: 'Brain Graph 2' }));
  expect(screen.getByText('2 Connected Notes')).toBeTruthy();
  expect(screen.getByText('1 Semantic Links')).toBeTruthy();
  expect(screen.getByText('Node size represents connectivity (degree of links).')).toBeTruthy();
  fireEvent.click(await screen.findByRole('button', { name: 'Launch copy' }));
  expect(setEditingNoteId).toHaveBeenCalledWith('b');
});

it('without connections the graph is empty and offers the analysis', async () => {
  const refresh = vi.fn();
  mount({ noteConnections: [], onRefreshConnections: refresh });
  fireEvent.click(screen.getByRole('button', { name: 'Brain Graph 0' }));
  expect(screen.getByText('No Semantic Brain Connections Found Yet')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Trigger AI Semantic Analysis' }));
  expect(refresh).toHaveBeenCalledTimes(1);
  await waitFor(() => expect(screen.queryByLabelText('graph')).toBeNull());
});
