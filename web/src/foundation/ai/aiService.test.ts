import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { openStandInSession, type RecordedRequest, type ScriptRule, type StandInSession } from '../../testing/backendStandIn';
import { createLatestRequest } from '../api/latestRequest';
import { setIdentitySource } from '../identity';
import { compressBase64Image } from '../utils/images';
import {
  analyzeCroppedArea,
  prepareCroppedArea,
  checkNeedsReply,
  executeReplyAction,
  executeSmartAction,
  executeTextAction,
  extractKeyPoints,
  extractTextFromImage,
  generateSmartSuggestion,
  summarizeText,
  transcribeAudio,
  turnIntoTasks,
} from './aiService';
import { SYSTEM_PROMPTS } from './prompts';

// jsdom draws no pictures; the compressor hands back a marker so the tests can see what was asked of it.
vi.mock('../utils/images', () => ({
  compressBase64Image: vi.fn(async (_image: string, maxSize: number, quality: number) => `PIC${maxSize}q${quality}`),
}));

const LITE = 'gemini-3.1-flash-lite';
const FLASH = 'gemini-3.5-flash';

let backend: StandInSession;
let host: FakeHost;
let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  backend = openStandInSession();
  host = installFakeHost();
  vi.stubEnv('VITE_API_BASE', backend.base);
  setIdentitySource(() => ({ uid: 'u1', getIdToken: async () => 'token-u1' }));
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  error = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  host.uninstall();
  setIdentitySource(null);
  vi.unstubAllEnvs();
});

const answer = (content: string) => ({ json: { choices: [{ index: 0, message: { role: 'assistant', content } }] } });
const failing = (message: string) => ({ status: 500, body: JSON.stringify({ error: message }) });

interface ChatBody {
  model: string;
  response_format?: { type: string };
  messages: Array<{ role: string; content: unknown }>;
}
const chats = async () =>
  (await backend.requests()).filter((r) => r.path === '/chat').map((r) => r.body as ChatBody);
const userText = (body: ChatBody) => {
  const content = body.messages[body.messages.length - 1].content;
  return typeof content === 'string' ? content : (content as Array<{ text?: string }>)[0].text;
};

describe('text operations', () => {
  it.each([
    ['summarizeText', () => summarizeText('T'), SYSTEM_PROMPTS.SUMMARIZE, 'Please provide a concise summary of the following text:\n\nT', 'Failed to generate summary.'],
    ['extractKeyPoints', () => extractKeyPoints('T'), SYSTEM_PROMPTS.KEY_POINTS, 'Please extract the key points from the following text:\n\nT', 'Failed to extract key points.'],
    ['turnIntoTasks', () => turnIntoTasks('T'), SYSTEM_PROMPTS.TASKS, 'Please convert the following text into a list of actionable tasks:\n\nT', 'Failed to generate tasks.'],
    ['executeTextAction', () => executeTextAction('T', 'Shorten it.'), SYSTEM_PROMPTS.TEXT_ACTION, 'Shorten it.\n\nHere is the original text:\n\nT', 'Failed to execute text action.'],
    ['executeReplyAction', () => executeReplyAction('T', 'Decline politely.'), SYSTEM_PROMPTS.REPLY, 'Decline politely.\n\nHere is the message you received:\n\nT', 'Failed to generate reply.'],
  ])('%s asks the fast model once and cleans the answer, or gives its fall-back text', async (_name, run, prompt, message, fallbackText) => {
    await backend.script([
      { path: '/chat', times: 1, reply: answer('<think>plan</think>\n\nThe result.') },
      { path: '/chat', reply: answer('') },
    ]);
    await expect(run()).resolves.toBe('The result.');
    await expect(run()).resolves.toBe(fallbackText);

    const [request] = await backend.requests();
    expect(request.authorization).toBe('Bearer token-u1');
    expect(request.body).toEqual({
      model: LITE,
      messages: [
        { role: 'system', content: prompt },
        { role: 'user', content: message },
      ],
    });
  });

  it('a failure leaves with words for the user and is logged with its label', async () => {
    await backend.script([{ path: '/chat', reply: failing('Model overloaded') }]);
    await expect(summarizeText('T')).rejects.toThrow(new Error('Model overloaded'));
    expect(error).toHaveBeenCalledWith('Error summarizing text:', expect.any(Error));
  });
});

describe('aborts', () => {
  it.each([
    ['a text operation', (signal: AbortSignal) => summarizeText('T', signal)],
    ['a picture operation with fall-backs', (signal: AbortSignal) => executeSmartAction('img', 'Explain', signal)],
    ['the suggestions, which otherwise never fail', (signal: AbortSignal) => generateSmartSuggestion('img', null, signal)],
    ['the transcription', (signal: AbortSignal) => transcribeAudio('UklGRg==', signal)],
  ])('%s: an abort mid-request rejects with the abort error itself, and nothing else runs', async (_case, run) => {
    await backend.script([{ path: '/', reply: { delayMs: 5_000 } }]);
    const controller = new AbortController();
    const pending = run(controller.signal).catch((e: unknown) => e);
    await vi.waitFor(async () => expect(await backend.requests()).toHaveLength(1), { timeout: 15_000 });
    controller.abort();

    expect(await pending).toBe(controller.signal.reason);
    expect(await backend.requests()).toHaveLength(1);
    expect(error).not.toHaveBeenCalled();
    expect(warn).not.toHaveBeenCalled();
  });

  it('a newer request aborts the older one', async () => {
    await backend.script([
      { path: '/chat', times: 1, reply: { ...answer('old answer'), delayMs: 5_000 } },
      { path: '/chat', reply: answer('new answer') },
    ]);
    const latest = createLatestRequest();
    const older = summarizeText('first', latest.next()).catch((e: unknown) => e);
    await vi.waitFor(async () => expect(await backend.requests()).toHaveLength(1), { timeout: 15_000 });
    const newer = summarizeText('second', latest.next());

    await expect(newer).resolves.toBe('new answer');
    expect(((await older) as Error).name).toBe('AbortError');
  });
});

describe('picture operations', () => {
  it.each<[string, () => Promise<unknown>, string]>([
    ['executeSmartAction', () => executeSmartAction('img', 'Explain'), 'data:image/jpeg;base64,PIC512q0.55'],
    ['generateSmartSuggestion', () => generateSmartSuggestion('img'), 'data:image/jpeg;base64,PIC800q0.7'],
    ['analyzeCroppedArea', () => analyzeCroppedArea('img', 'What?'), 'data:image/jpeg;base64,PIC720q0.75'],
    ['extractTextFromImage', () => extractTextFromImage('img'), 'data:image/jpeg;base64,PIC800q0.75'],
  ])('%s sends its picture at its own size and quality', async (_name, run, picture) => {
    await backend.script([{ path: '/ai/', reply: { status: 503 } }]);
    await run();
    const sent = (await backend.requests()).map((r: RecordedRequest) => {
      const body = r.body as Record<string, unknown>;
      if (r.path === '/chat') return ((body as unknown as ChatBody).messages.at(-1)!.content as Array<{ image_url?: { url: string } }>)[1].image_url!.url;
      return body.base64Image ?? body.base64CroppedImage;
    });
    expect(new Set(sent)).toEqual(new Set([picture]));
  });

  it('a data URL from the compressor is sent as it is', async () => {
    vi.mocked(compressBase64Image).mockResolvedValueOnce('data:image/jpeg;base64,READY');
    await extractTextFromImage('img');
    const [request] = await chats();
    expect(JSON.stringify(request)).toContain('"url":"data:image/jpeg;base64,READY"');
  });

  describe('executeSmartAction', () => {
    it('falls back from the first picture model to the second', async () => {
      await backend.script([{ path: '/chat', model: LITE, reply: failing('primary down') }]);
      await expect(executeSmartAction('img', 'Explain this')).resolves.toBe(`Stand-in answer from ${FLASH}: Explain this`);
      expect((await chats()).map((c) => c.model)).toEqual([LITE, FLASH]);
      expect(warn).toHaveBeenCalledWith(`Vision model ${LITE} failed, trying fallback...`, expect.any(Error));
    });

    it('when both picture models fail, asks the fast text model without the picture', async () => {
      await backend.script([
        { path: '/chat', times: 2, reply: failing('vision down') },
        { path: '/chat', reply: answer('Text-only answer.') },
      ]);
      await expect(executeSmartAction('img', 'Explain this')).resolves.toBe('Text-only answer.');
      const last = (await chats())[2];
      expect(last).toEqual({
        model: LITE,
        messages: [
          { role: 'system', content: SYSTEM_PROMPTS.SMART_ACTION },
          { role: 'user', content: 'Explain this' },
        ],
      });
    });
  });

  describe('generateSmartSuggestion', () => {
    const single = { label: 'Explain Pricing', action: 'explain', prompt: 'Explain the pricing plans.' };
    const context = { process: 'C:\\Apps\\Chrome.EXE', title: 'Pricing - Google Chrome', url: 'https://shop.example/pricing' };

    it('takes the back end answer, sending the cleaned window context', async () => {
      const result = await generateSmartSuggestion('img', context);
      expect(result?.primary.label).toBe('Explain Pricing');
      expect(result?.observed_scene).toBe('A window titled "Pricing" is open.');
      const [request] = await backend.requests();
      expect(request.path).toBe('/ai/smart-suggestion');
      expect((request.body as Record<string, unknown>).context).toEqual({ title: 'Pricing', process: 'chrome', url: 'https://shop.example/pricing' });
    });

    it('with the back end at 503, a fenced single suggestion from a model becomes the primary one', async () => {
      await backend.script([
        { path: '/ai/smart-suggestion', reply: { status: 503, json: { error: 'Gemini server vision model unavailable' } } },
        { path: '/chat', reply: answer('```json\n' + JSON.stringify(single) + '\n```') },
      ]);
      await expect(generateSmartSuggestion('img', context)).resolves.toEqual({ primary: single, additional: [] });
      const [chat] = await chats();
      expect(chat.response_format).toEqual({ type: 'json_object' });
      expect(chat.messages).toHaveLength(1);
      expect(userText(chat)).toContain('Process: "chrome"\nWindow Title: "Pricing"\nURL: "https://shop.example/pricing"');
    });

    it('goes through unparsable and failing models to the text model, naming the window', async () => {
      await backend.script([
        { path: '/ai/smart-suggestion', reply: { body: 'not json' } },
        { path: '/chat', model: LITE, times: 1, reply: answer('Sure! Here are some ideas.') },
        { path: '/chat', model: FLASH, reply: failing('backup down') },
        { path: '/chat', model: LITE, reply: answer(JSON.stringify({ primary: single, additional: [single] })) },
      ]);
      await expect(generateSmartSuggestion('img', { process: 'notepad.exe' })).resolves.toEqual({ primary: single, additional: [single] });

      const calls = await chats();
      expect(calls.map((c) => c.model)).toEqual([LITE, FLASH, LITE]);
      const fallback = userText(calls[2])!;
      expect(fallback).toContain('App Process: notepad\nWindow Title: Current Page\nURL: N/A');
      expect(fallback).toContain('"primary": { "label": "Explain notepad", "action": "explain", "prompt": "Provide a detailed explanation of notepad." }');
      expect(error).toHaveBeenCalledWith('Failed to parse smart suggestion JSON', expect.any(SyntaxError));
    });

    it('never fails: with nothing usable anywhere it gives null', async () => {
      await backend.script([{ path: '/', reply: { drop: true } }]);
      await expect(generateSmartSuggestion('img', context)).resolves.toBeNull();
      expect(error).toHaveBeenCalledWith('Error generating smart suggestion:', expect.any(TypeError));
    });
  });

  describe('analyzeCroppedArea', () => {
    it('without a question asks for an explanation, down to the versatile text model', async () => {
      await backend.script([
        { path: '/ai/crop-ask', reply: { status: 503 } },
        { path: '/chat', model: LITE, reply: failing('down') },
        { path: '/chat', model: FLASH, times: 1, reply: answer('   ') },
        { path: '/chat', model: FLASH, reply: answer('It is a fern.') },
      ]);
      await expect(analyzeCroppedArea('img')).resolves.toBe('It is a fern.');

      const requests = await backend.requests();
      expect(requests[0].body).toEqual({ base64CroppedImage: 'data:image/jpeg;base64,PIC720q0.75' });
      const calls = await chats();
      expect(calls.map((c) => c.model)).toEqual([LITE, FLASH, FLASH]);
      expect(userText(calls[0])).toContain('User Question / Request: "Examine and explain this cropped area in detail."');
      expect(calls[2].messages[1]).toEqual({
        role: 'user',
        content: 'Question/Instruction regarding a cropped screen selection: Analyze and explain this context.',
      });
    });

    it('sends a picture prepared beforehand as it is, without encoding the region again', async () => {
      await backend.script([{ path: '/ai/crop-ask', reply: { json: { answer: 'A chart.' } } }]);
      const encodings = vi.mocked(compressBase64Image).mock.calls.length;
      const prepared = prepareCroppedArea('img');
      await expect(analyzeCroppedArea('img', 'What?', undefined, prepared)).resolves.toBe('A chart.');
      expect(vi.mocked(compressBase64Image).mock.calls.length).toBe(encodings + 1);
      expect((await backend.requests())[0].body).toEqual({
        base64CroppedImage: 'data:image/jpeg;base64,PIC720q0.75',
        userQuestion: 'What?',
      });
    });

    it('with nothing but empty answers fails with its own sentence', async () => {
      await backend.script([
        { path: '/ai/crop-ask', reply: { json: { answer: '' } } },
        { path: '/chat', reply: answer('') },
      ]);
      await expect(analyzeCroppedArea('img', 'What is this?')).rejects.toThrow(
        new Error('Unable to analyze cropped selection at this time. Please try again.'),
      );
    });
  });

  it('extractTextFromImage fails with the last picture model\'s error and never asks a text model', async () => {
    await backend.script([
      { path: '/chat', model: LITE, reply: failing('primary down') },
      { path: '/chat', model: FLASH, reply: failing('backup down') },
    ]);
    await expect(extractTextFromImage('img')).rejects.toThrow(new Error('backup down'));
    expect((await chats()).map((c) => c.model)).toEqual([LITE, FLASH]);
  });
});

describe('checkNeedsReply', () => {
  it.each<[string, ScriptRule['reply'], boolean]>([
    ['a question wants a reply', answer('{"needsReply": true}'), true],
    ['an answer that is no JSON', answer('Yes, it does.'), false],
    ['an empty answer', answer(''), false],
    ['a failing back end', failing('down'), false],
  ])('%s', async (_case, reply, expected) => {
    await backend.script([{ path: '/chat', reply }]);
    await expect(checkNeedsReply('Are you free on Monday?', { process: 'outlook.exe' })).resolves.toBe(expected);
  });

  it('asks with the window it came from, and gives false when aborted', async () => {
    await backend.script([{ path: '/chat', reply: { delayMs: 5_000 } }]);
    const controller = new AbortController();
    const pending = checkNeedsReply('Lunch?', { process: 'slack.exe', title: 'general' }, controller.signal);
    await vi.waitFor(async () => expect(await backend.requests()).toHaveLength(1), { timeout: 15_000 });
    controller.abort();
    await expect(pending).resolves.toBe(false);
    const [chat] = await chats();
    expect(chat.response_format).toEqual({ type: 'json_object' });
    expect(userText(chat)).toBe('App: slack.exe\nTitle: general\n\nSelected Text:\nLunch?');
  });
});

it('transcribeAudio drops a filler phrase and keeps a real transcript untouched', async () => {
  await backend.script([
    { path: '/transcribe', times: 1, reply: { json: { text: ' Thank you. ' } } },
    { path: '/transcribe', reply: { json: { text: ' Thank you for the notes. ' } } },
  ]);
  await expect(transcribeAudio('UklGRg==')).resolves.toBe('');
  await expect(transcribeAudio('UklGRg==')).resolves.toBe(' Thank you for the notes. ');
});

describe('a build that names no back end', () => {
  it('fails every operation at once with one text for the user, without a request', async () => {
    vi.stubEnv('VITE_API_BASE', '');
    vi.stubEnv('VITE_HOSTED_API_BASE', '');
    const fetchSpy = vi.spyOn(globalThis, 'fetch');
    const text = 'No AI service is configured for this program.';

    await expect(summarizeText('Some text')).rejects.toThrow(text);
    await expect(analyzeCroppedArea('data:image/png;base64,AA', 'what?')).rejects.toThrow(text);
    await expect(extractTextFromImage('data:image/png;base64,AA')).rejects.toThrow(text);
    await expect(transcribeAudio('UklGRg==')).rejects.toThrow(text);
    // Suggestions never fail; they come back empty.
    await expect(generateSmartSuggestion('data:image/png;base64,AA')).resolves.toBeNull();
    expect(fetchSpy).not.toHaveBeenCalled();
    expect(await backend.requests()).toEqual([]);
  });
});
