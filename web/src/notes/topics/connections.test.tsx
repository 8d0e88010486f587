import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setIdentitySource } from '../../foundation/identity';
import { sendWindowEvent } from '../../foundation/storage';
import type { NoteRecord } from '../../foundation/types';
import { UserScopeProvider } from '../../foundation/userScope';
import { openStandInSession, type StandInSession } from '../../testing/backendStandIn';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { testNote } from '../../testing/notes';
import { connectionDigests, findNoteConnections } from './connections';
import { ANALYSIS_DELAY_MS, CONNECTIONS_ERROR, useNoteConnections } from './useNoteConnections';

let backend: StandInSession;
let host: FakeHost;
let logged: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  backend = openStandInSession();
  host = installFakeHost();
  vi.stubEnv('VITE_API_BASE', backend.base);
  setIdentitySource(() => ({ uid: 'u1', getIdToken: async () => 'token-u1' }));
  logged = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  host.uninstall();
  setIdentitySource(null);
  vi.unstubAllEnvs();
  localStorage.clear();
});

const long = (words: string) => `<p>${words} with enough words to count</p>`;
const NOTES = [
  testNote('a', { title: 'Alpha', content: long('alpha'), contextBinding: { type: 'process', identifier: 'code.exe' } }),
  testNote('b', { content: long('beta') }),
  testNote('short', { content: '<p>too short</p>' }),
  testNote('archived', { content: long('archived'), archived: true }),
  testNote('c', { content: long(`gamma ${'g'.repeat(200)}`) }),
];
const ANSWER = { connections: [{ noteId: 'a', relatedNoteIds: ['b'], topicName: 'Greek Letters' }] };
const answer = (content: string, delayMs = 0) => ({ path: '/chat', reply: { delayMs, json: { choices: [{ message: { content } }] } } });
const chats = async () => (await backend.requests()).filter((r) => r.path === '/chat');

describe('findNoteConnections', () => {
  it('sends one request with the digests of the eligible notes in the prompt, and reads a fenced answer', async () => {
    await backend.script([answer(`\`\`\`json\n${JSON.stringify(ANSWER)}\n\`\`\``)]);
    expect(await findNoteConnections(NOTES)).toEqual(ANSWER.connections);
    const [request] = await chats();
    const body = request.body as { model: string; response_format: unknown; messages: Array<{ role: string; content: string }> };
    expect(body.model).toBe('gemini-3.1-flash-lite');
    expect(body.response_format).toEqual({ type: 'json_object' });
    expect(body.messages).toHaveLength(1);
    const prompt = body.messages[0].content;
    const digests = connectionDigests(NOTES);
    expect(digests.map((d) => d.id)).toEqual(['a', 'b', 'c']);
    expect(digests[0]).toEqual({ id: 'a', title: 'Alpha', content: 'alpha with enough words to count', context: 'code.exe' });
    expect(digests[2].content).toHaveLength(150);
    expect(digests[1]).toMatchObject({ title: 'Untitled', context: 'unbound' });
    expect(prompt.indexOf("You are Pivra's connection intelligence.")).toBe(0);
    expect(prompt).toContain(`\n\nNotes:\n${JSON.stringify(digests, null, 2)}\n\n`);
    expect(prompt.indexOf('"connections"')).toBeGreaterThan(prompt.indexOf('Notes:'));
    expect(prompt).toContain('Return only valid JSON, nothing else.');
  });

  it.each([
    ['an answer that is not JSON', answer('Sure! Here you go.'), true],
    ['an answer without a list', answer('{"connections": {}}'), false],
    ['a failed request', { path: '/chat', reply: { status: 500, body: '{"error":"down"}' } }, true],
  ])('%s gives the empty list', async (_, rule, logs) => {
    await backend.script([rule]);
    expect(await findNoteConnections(NOTES)).toEqual([]);
    if (logs) expect(logged).toHaveBeenCalledWith('Failed to parse smart connections', expect.anything());
  });

  it('fewer than 3 eligible notes send nothing; an abort is passed on', async () => {
    expect(await findNoteConnections(NOTES.slice(1))).toEqual([]);
    expect(await chats()).toHaveLength(0);
    await backend.script([answer(JSON.stringify(ANSWER), 2_000)]);
    const controller = new AbortController();
    const pending = findNoteConnections(NOTES, controller.signal);
    controller.abort();
    await expect(pending).rejects.toMatchObject({ name: 'AbortError' });
  });
});

describe('useNoteConnections', () => {
  const wrapper = ({ children }: { children: ReactNode }) => <UserScopeProvider uid="u1">{children}</UserScopeProvider>;
  const KEY = 'pivra-note-connections_u1';
  const mount = (notes: NoteRecord[]) => renderHook(({ list }) => useNoteConnections(list), { initialProps: { list: notes }, wrapper });

  it('starts from the stored list without asking; an unreadable one starts empty', async () => {
    localStorage.setItem(KEY, JSON.stringify(ANSWER.connections));
    expect(mount(NOTES).result.current.noteConnections).toEqual(ANSWER.connections);
    localStorage.setItem(KEY, '{"not": "a list"}');
    expect(mount(NOTES).result.current.noteConnections).toEqual([]);
    expect(await chats()).toHaveLength(0);
  });

  it('refresh with fewer than 3 notes does nothing; with fewer than 3 eligible it stores the empty list', async () => {
    localStorage.setItem(KEY, JSON.stringify(ANSWER.connections));
    const { result, rerender } = mount(NOTES.slice(0, 2));
    act(() => result.current.refreshConnections());
    expect(result.current.isLoading).toBe(false);
    expect(result.current.noteConnections).toEqual(ANSWER.connections);
    rerender({ list: [NOTES[0], NOTES[2], NOTES[3]] });
    act(() => result.current.refreshConnections());
    await waitFor(() => expect(result.current.noteConnections).toEqual([]));
    expect(localStorage.getItem(KEY)).toBe('[]');
    expect(await chats()).toHaveLength(0);
  });

  it('a newer run aborts the older, which changes nothing; the newer owns the loading flag', async () => {
    await backend.script([{ ...answer('{"connections": [{"noteId": "old", "relatedNoteIds": []}]}', 1_500), times: 1 }, answer(JSON.stringify(ANSWER), 300)]);
    const { result } = mount(NOTES);
    act(() => result.current.refreshConnections());
    expect(result.current.isLoading).toBe(true);
    await waitFor(async () => expect(await chats()).toHaveLength(1));
    act(() => result.current.refreshConnections());
    await waitFor(() => expect(result.current.isLoading).toBe(false), { timeout: 5_000 });
    expect(result.current.noteConnections).toEqual(ANSWER.connections);
    await new Promise((resolve) => setTimeout(resolve, 1_500));
    expect(result.current.noteConnections).toEqual(ANSWER.connections);
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual(ANSWER.connections);
  });

  it('a list that cannot be stored is an error, and the list stays', async () => {
    await backend.script([answer(JSON.stringify(ANSWER))]);
    const { result } = mount(NOTES);
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    act(() => result.current.refreshConnections());
    await waitFor(() => expect(result.current.error).toBe(CONNECTIONS_ERROR));
    expect(result.current.noteConnections).toEqual([]);
    expect(result.current.isLoading).toBe(false);
    expect(logged).toHaveBeenCalledWith('Failed to find smart connections:', expect.any(Error));
  });

  it('without an AI service: saves ask nothing and keep the stored list; a refresh says why', async () => {
    vi.stubEnv('VITE_API_BASE', '');
    vi.stubEnv('VITE_HOSTED_API_BASE', '');
    localStorage.setItem(KEY, JSON.stringify(ANSWER.connections));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { result } = mount(NOTES);
    act(() => sendWindowEvent('pivra-notes-saved'));
    act(() => vi.advanceTimersByTime(ANALYSIS_DELAY_MS));
    vi.useRealTimers();
    expect(result.current.error).toBeNull();
    act(() => result.current.refreshConnections());
    await waitFor(() => expect(result.current.error).toBe('No AI service is configured for this program.'));
    expect(result.current.isLoading).toBe(false);
    expect(result.current.noteConnections).toEqual(ANSWER.connections);
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual(ANSWER.connections);
    expect(await chats()).toHaveLength(0);
  });

  it('a series of saves gives one analysis 15 s after the last; saves that change nothing read send nothing, a refresh still asks', async () => {
    await backend.script([answer(JSON.stringify(ANSWER))]);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { result, rerender } = mount(NOTES);
    for (let i = 0; i < 3; i++) {
      act(() => sendWindowEvent('pivra-notes-saved'));
      act(() => vi.advanceTimersByTime(5_000));
    }
    act(() => vi.advanceTimersByTime(ANALYSIS_DELAY_MS - 5_001));
    expect(await chats()).toHaveLength(0);
    act(() => vi.advanceTimersByTime(1));
    vi.useRealTimers();
    await waitFor(() => expect(result.current.noteConnections).toEqual(ANSWER.connections));
    expect(await chats()).toHaveLength(1);

    // A move changes nothing the model reads.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    rerender({ list: NOTES.map((note) => ({ ...note, x: note.x + 10, zIndex: 5 })) });
    act(() => sendWindowEvent('pivra-notes-saved'));
    act(() => vi.advanceTimersByTime(ANALYSIS_DELAY_MS));
    vi.useRealTimers();
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(await chats()).toHaveLength(1);
    expect(result.current.isLoading).toBe(false);

    act(() => result.current.refreshConnections());
    await waitFor(async () => expect(await chats()).toHaveLength(2));
  });
});
