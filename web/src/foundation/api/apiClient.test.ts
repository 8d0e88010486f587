import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { openStandInSession, type StandInSession } from '../../testing/backendStandIn';
import { setIdentitySource } from '../identity';
import { apiRequest, BACKEND_PATHS, postPictureRequest, postTranscription } from './apiClient';

let backend: StandInSession;
let host: FakeHost;
beforeEach(() => {
  backend = openStandInSession();
  // Inside the desktop application, with the stand-in as the configured back end.
  host = installFakeHost();
  vi.stubEnv('VITE_API_BASE', backend.base);
});
afterEach(() => {
  host.uninstall();
  setIdentitySource(null);
  vi.unstubAllEnvs();
});

const signedInAs = (uid: string, token: string) => setIdentitySource(() => ({ uid, getIdToken: async () => token }));
const chatBody = JSON.stringify({ model: 'gemini-3.1-flash-lite', messages: [{ role: 'user', content: 'hi' }] });
const json = { 'Content-Type': 'application/json' };

/** One request to each path of the back end that carries the user's data. */
async function callEveryPath() {
  await apiRequest('/chat/completions', { method: 'POST', headers: json, body: chatBody });
  await postTranscription('UklGRg==');
  await postPictureRequest(BACKEND_PATHS.smartSuggestion, { base64Image: 'data:image/jpeg;base64,AA', context: {} });
  await postPictureRequest(BACKEND_PATHS.cropAsk, { base64CroppedImage: 'data:image/jpeg;base64,AA' });
}

describe('the identity token', () => {
  it('goes as a bearer token on every path while signed in, and not at all while signed out', async () => {
    setIdentitySource(() => null);
    await callEveryPath();
    signedInAs('u1', 'token-of-u1');
    await callEveryPath();

    const seen = (await backend.requests()).map((r) => [r.path, r.authorization]);
    expect(seen).toEqual([
      ['/chat', null],
      ['/transcribe', null],
      ['/ai/smart-suggestion', null],
      ['/ai/crop-ask', null],
      ['/chat', 'Bearer token-of-u1'],
      ['/transcribe', 'Bearer token-of-u1'],
      ['/ai/smart-suggestion', 'Bearer token-of-u1'],
      ['/ai/crop-ask', 'Bearer token-of-u1'],
    ]);
  });

  it('that cannot be had leaves the request to go without it, with a warning that holds no token', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    setIdentitySource(() => ({ uid: 'u1', getIdToken: () => Promise.reject(new Error('network down')) }));
    await expect(apiRequest('/chat/completions', { method: 'POST', headers: json, body: chatBody })).resolves.toMatchObject({
      object: 'chat.completion',
    });
    await postTranscription('UklGRg==');
    expect((await backend.requests()).map((r) => r.authorization)).toEqual([null, null]);
    expect(warn.mock.calls.map((call) => call[0])).toEqual([
      '[AI Client] Could not fetch user auth token:',
      '[AI Client] Could not fetch user auth token for transcription:',
    ]);
  });
});

it('maps the common client paths onto the back end and leaves others alone', async () => {
  await backend.script([{ path: '/', reply: { json: {} } }]);
  for (const path of ['/chat/completions', '/v1/chat/completions', '/v1/audio/transcriptions', '/dictionary/word', '/other']) {
    await apiRequest(path, { method: 'POST', headers: json, body: '{}' });
  }
  expect((await backend.requests()).map((r) => r.path)).toEqual(['/chat', '/chat', '/transcribe', '/dictionary/word', '/other']);
});

it('sends the transcription body in its fixed form and order', async () => {
  await expect(postTranscription('UklGRiQAAABXQVZF')).resolves.toEqual({ text: 'Stand-in transcript of 12 bytes.' });
  const [request] = await backend.requests();
  expect(request.contentType).toBe('application/json');
  expect(request.body).toEqual({
    base64Audio: 'UklGRiQAAABXQVZF',
    model: 'whisper-large-v3-turbo',
    temperature: '0.0',
    prompt: 'Transcribe this audio exactly as spoken. Do not add any extra commentary or markdown formatting.',
  });
  expect(Object.keys(request.body as object)).toEqual(['base64Audio', 'model', 'temperature', 'prompt']);
});

describe('a failed reply', () => {
  it.each([
    ['a 500 with a JSON error', { status: 500, body: '{"error":"Model overloaded"}' }, '{"error":"Model overloaded"}'],
    ['a 400 from the transcription path', { status: 400, body: '{"error":"Missing base64Audio in request body"}' }, '{"error":"Missing base64Audio in request body"}'],
    ['an empty 502', { status: 502, body: '' }, ''],
  ])('%s fails with the body text as the message', async (_case, reply, message) => {
    await backend.script([{ path: '/chat', reply }]);
    const failure = (await apiRequest('/chat/completions', { method: 'POST', headers: json, body: chatBody }).catch(
      (e: unknown) => e,
    )) as Error & { status?: number };
    expect(failure).toBeInstanceOf(Error);
    expect(failure.message).toBe(message);
    expect(failure.status).toBe(reply.status);
  });

  it('a 200 that is no JSON fails with the parse error; a dropped connection with the fetch error', async () => {
    await backend.script([
      { path: '/chat', times: 1, reply: { body: '{"choices": [' } },
      { path: '/chat', reply: { drop: true } },
    ]);
    await expect(apiRequest('/chat/completions', { method: 'POST', body: chatBody })).rejects.toBeInstanceOf(SyntaxError);
    await expect(apiRequest('/chat/completions', { method: 'POST', body: chatBody })).rejects.toThrow(TypeError);
  });
});

it('an abort mid-request rejects with the abort error itself', async () => {
  await backend.script([{ path: '/transcribe', reply: { delayMs: 5_000 } }]);
  const controller = new AbortController();
  const pending = postTranscription('UklGRg==', controller.signal);
  // The request has reached the stand-in before it is aborted.
  await vi.waitFor(async () => expect(await backend.requests()).toHaveLength(1));
  controller.abort();
  const failure = (await pending.catch((e: unknown) => e)) as Error;
  expect(failure).toBe(controller.signal.reason);
  expect(failure.name).toBe('AbortError');
});
