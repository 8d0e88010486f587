import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startBackendStandIn, type BackendStandIn } from '../../stand-ins/backend';
import type { ScriptRule } from '../../stand-ins/script';
import corpus from '../fixtures/xss-payloads.json';
import { launchChromium, moduleScript, serveDist } from './harness';

// Crop and ask and the reply writer in a real page, their AI requests answered by the back-end
// stand-in, the native shell and the dictation faked inside the page.

let server: Awaited<ReturnType<typeof serveDist>>;
let backend: BackendStandIn;
let browser: Browser;
let page: Page;
let pageScript: string;

const SESSION = 'capture-panels';
const REGION =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
const EDITOR = { process: 'gedit', title: 'chat.txt - gedit', pid: 7, x: 0, y: 0, width: 800, height: 600, is_minimized: false };

beforeAll(async () => {
  backend = await startBackendStandIn();
  const saved = process.env.VITE_API_BASE;
  process.env.VITE_API_BASE = backend.sessionBase(SESSION);
  try {
    [server, browser, pageScript] = await Promise.all([
      serveDist(),
      launchChromium(),
      moduleScript('src/testing/capturePanelsPage.tsx', 'PivraCapturePanels'),
    ]);
  } finally {
    if (saved === undefined) delete process.env.VITE_API_BASE;
    else process.env.VITE_API_BASE = saved;
  }
  page = await browser.newPage({ viewport: { width: 1920, height: 900 } });
  page.setDefaultTimeout(15_000);
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await backend?.close();
});

beforeEach(async () => {
  backend.script(SESSION, []);
  logStart = backend.requests(SESSION).length;
  await page.goto(server.url + '/blank-for-capture-panels');
  await page.evaluate(() => {
    document.body.innerHTML = '';
    const w = window as unknown as { __ran: string[] };
    w.__ran = [];
    window.alert = (message?: unknown) => void w.__ran.push(String(message));
  });
  await page.addScriptTag({ content: pageScript });
  await page.evaluate(() => {
    const w = window as unknown as { PivraCapturePanels: { mountCapturePanels(): unknown }; __panels: unknown };
    w.__panels = w.PivraCapturePanels.mountCapturePanels();
  });
});

type Control = {
  openCrop(image: string, x: number, y: number): void;
  closeCrop(): void;
  openWriter(text: string, tone: string, actionId: string, context: unknown): void;
  setFront(context: unknown): void;
  pageFocused: boolean;
  deliver(transcript: string): void;
  setVoice(state: { recording?: boolean; processing?: string; transcript?: string }): void;
  notes: Array<{ content: string; x: number; y: number; contextBinding?: unknown }>;
  calls: Array<{ cmd: string; args: { text?: string } }>;
  toasts: Array<{ title: string }>;
  clipboard: string[];
};

/** Runs `body` in the page with the page's control object. */
function withControl<T, A = undefined>(body: (control: Control, arg: A) => T, arg?: A): Promise<T> {
  return page.evaluate(
    ({ source, arg }) => {
      const control = (window as unknown as { __panels: Control }).__panels;
      return (0, eval)(`(${source})`)(control, arg);
    },
    { source: body.toString(), arg },
  ) as Promise<T>;
}

/** Waits for a condition with a slow machine's patience. */
const eventually = <T,>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 20_000, interval: 100 });
const script = (rules: ScriptRule[]) => backend.script(SESSION, rules);
// The stand-in keeps a session's log across tests: each test counts from where it began.
let logStart = 0;
const requests = (path: string) => backend.requests(SESSION).slice(logStart).filter((request) => request.path === path);
const cropRequests = () => requests('/ai/crop-ask');

const panel = () => page.getByTestId('crop-and-ask');
const field = () => panel().getByLabel('Question', { exact: true });
const send = () => panel().getByRole('button', { name: 'Ask AI' });
const mic = () => panel().getByRole('button', { name: /dictat/i });
const answerCard = () => page.getByTestId('crop-answer');
const place = async () => {
  const box = await panel().evaluate((element) => ({ x: parseFloat(element.style.left), y: parseFloat(element.style.top) }));
  return box;
};

async function openCrop(x = 300, y = 200) {
  await withControl((control, at) => control.openCrop(at.image, at.x, at.y), { image: REGION, x, y });
  await panel().waitFor();
}

describe('crop and ask', () => {
  it('its edge cases: placement, room for the answer, the sent question, dictated words, the unbound note', async () => {
    await openCrop(2000, 500);
    expect(await place()).toEqual({ x: 1460, y: 500 });
    await withControl((control) => control.closeCrop());
    await openCrop(5, 5);
    expect(await place()).toEqual({ x: 12, y: 12 });
    await withControl((control) => control.closeCrop());

    // An empty field asks the default question and shows it.
    await openCrop(300, 500);
    await send().click();
    await eventually(() => answerCard().textContent()).toContain('Stand-in answer to: Examine and explain this cropped area in detail.');
    expect(await field().inputValue()).toBe('Examine and explain this cropped area in detail.');
    // The answer card made room: 900 − (296 + 342) − 16.
    expect(await place()).toEqual({ x: 300, y: 246 });

    // Blanks only are sent as no question at all.
    await field().fill('   ');
    await field().press('Enter');
    await eventually(() => cropRequests().length).toBe(2);
    expect((cropRequests()[1].body as { userQuestion?: string }).userQuestion).toBeUndefined();
    await eventually(() => answerCard().textContent()).toContain('Stand-in answer to: Explain this area.');

    // A dictated transcript joins the typed question with exactly one blank; blanks add nothing.
    await field().fill('what is this ');
    await withControl((control) => control.deliver('  a chart '));
    await withControl((control) => control.deliver('   '));
    await eventually(() => field().inputValue()).toBe('what is this a chart');

    await answerCard().getByRole('button', { name: 'Save Note' }).click();
    const notes = await withControl((control) => control.notes);
    expect(notes).toHaveLength(1);
    expect(notes[0]).not.toHaveProperty('contextBinding');
    expect(notes[0].content).toContain('<strong>Cropped Screen Analysis</strong>');

    // Closing while recording cancels the recording; its words go nowhere.
    await withControl((control) => control.setVoice({ recording: true, transcript: 'lost words' }));
    await eventually(() => field().inputValue()).toBe('what is this a chart lost words');
    await withControl((control) => control.closeCrop());
    await panel().waitFor({ state: 'detached' });
    await withControl((control) => control.deliver('lost words'));
    await openCrop();
    expect(await field().inputValue()).toBe('');
  });

  it('a 500 with a JSON error shows its text with Retry; the question stays', async () => {
    await script([
      { path: '/ai/crop-ask', reply: { status: 500, json: { error: 'crop service down' } } },
      { path: '/chat', times: 4, reply: { status: 500, json: { error: 'The vision service is down for maintenance.' } } },
    ]);
    await openCrop();
    await field().fill('which bar is highest?');
    await send().click();
    await eventually(() => answerCard().getByRole('alert').textContent()).toBe('The vision service is down for maintenance.');
    expect(await field().inputValue()).toBe('which bar is highest?');
    await script([]);
    await answerCard().getByRole('button', { name: 'Retry' }).click();
    await eventually(() => answerCard().textContent()).toContain('Stand-in answer to: which bar is highest?');
    expect(await answerCard().getByRole('alert').count()).toBe(0);
  });

  it('an answer arriving after close and reopen never shows', async () => {
    await script([{ path: '/ai/crop-ask', times: 1, reply: { delayMs: 2_000, json: { answer: 'Answer for the FIRST region.' } } }]);
    await openCrop();
    await send().click();
    await eventually(() => cropRequests().length).toBe(1);
    await withControl((control) => control.closeCrop());
    await openCrop(600, 300);
    await page.waitForTimeout(2_500); // past the first answer's arrival
    expect(await page.getByText('Answer for the FIRST region.').count()).toBe(0);
    expect(await answerCard().count()).toBe(0);
    await send().click();
    await eventually(() => answerCard().textContent()).toContain('Stand-in answer to: Examine');
    expect(await page.getByText('Answer for the FIRST region.').count()).toBe(0);
  });

  it('send and microphone are disabled while a request runs or a dictation transcribes', async () => {
    await script([{ path: '/ai/crop-ask', times: 1, reply: { delayMs: 1_500, json: { answer: 'Slow answer.' } } }]);
    await openCrop();
    await send().click();
    expect(await send().isDisabled()).toBe(true);
    expect(await mic().isDisabled()).toBe(true);
    await eventually(() => answerCard().textContent()).toContain('Slow answer.');
    expect(await send().isDisabled()).toBe(false);
    await mic().click();
    expect(await mic().getAttribute('title')).toBe('Stop dictation');
    expect(await send().isDisabled()).toBe(true);
    expect(await field().getAttribute('readonly')).not.toBeNull();
    await mic().click();
    // The stop hands the recording to the transcription: "cloud" until it ends.
    expect(await mic().isDisabled()).toBe(true);
    expect(await send().isDisabled()).toBe(false);
  });
});

async function openWriter(text: string, tone = 'professional', actionId = 'draft_reply', context: unknown = EDITOR) {
  await withControl((control, args) => control.openWriter(args.text, args.tone, args.actionId, args.context), { text, tone, actionId, context });
  await page.getByTestId('smart-reply-assistant').waitFor();
}

describe('the reply writer', () => {
  const draft = () => page.getByLabel('Suggested Copy');

  it('a tone change aborts the running generation and only the newer answer fills the draft', async () => {
    await script([{ path: '/chat', times: 1, reply: { delayMs: 2_000, json: { choices: [{ message: { content: 'OLD professional answer' } }] } } }]);
    await openWriter('Can we meet at 3?');
    await eventually(() => requests('/chat').length).toBe(1);
    await page.getByRole('button', { name: 'Friendly' }).click();
    await eventually(() => draft().inputValue()).toContain('Stand-in answer');
    await page.waitForTimeout(2_500);
    expect(await draft().inputValue()).not.toContain('OLD professional answer');
    const lastChat = requests('/chat').at(-1)!;
    expect(JSON.stringify(lastChat.body)).toContain('Use a friendly tone.');
  });

  it('Magic Type of two Markdown paragraphs types their plain text into the window the text came from', async () => {
    const markdown = '## Sure\n\nThree **works** for me.\n\n- I will bring the *notes*';
    await script([{ path: '/chat', reply: { json: { choices: [{ message: { content: markdown } }] } } }]);
    await withControl((control) => control.setFront({ process: 'xterm', title: 'xterm', pid: 99, x: 0, y: 0, width: 1, height: 1, is_minimized: false }));
    await openWriter('Can we meet at 3?');
    await eventually(() => draft().inputValue()).toBe(markdown);
    await page.getByRole('button', { name: 'Magic Type' }).click();
    await eventually(() => withControl((control) => control.toasts.map((toast) => toast.title))).toContain('Typed Draft!');
    const typed = await withControl((control) => control.calls.filter((call) => call.cmd === 'type_text_at_cursor').map((call) => call.args.text));
    expect(typed).toEqual(['Sure\n\nThree works for me.\n\n• I will bring the notes']);
  });

  it('Save as Note from a browser binds to the site; from the desktop to the desktop, without a refocus', async () => {
    const browserPage = { ...EDITOR, process: 'chromium', title: 'Inbox', pid: 8, url: 'https://mail.example.com/inbox' };
    await openWriter('Can we meet at 3?', 'professional', 'draft_reply', browserPage);
    await eventually(() => draft().inputValue()).toContain('Stand-in answer');
    await page.getByRole('button', { name: 'Save as Note' }).click();
    await openWriter('Can we meet at 3?', 'professional', 'draft_reply', { ...EDITOR, process: 'explorer.exe', pid: 3 });
    await eventually(() => draft().inputValue()).toContain('Stand-in answer');
    const focusesBefore = await withControl((control) => control.calls.filter((call) => call.cmd === 'get_open_windows').length);
    await page.getByRole('button', { name: 'Save as Note' }).click();
    const notes = await withControl((control) => control.notes);
    expect(notes.map((note) => note.contextBinding)).toEqual([
      { type: 'domain', identifier: 'mail.example.com' },
      { type: 'desktop', identifier: '' },
    ]);
    expect(notes[0]).toMatchObject({ suggestedBindings: { domain: 'mail.example.com', url: 'https://mail.example.com/inbox' } });
    await page.waitForTimeout(300);
    expect(await withControl((control) => control.calls.filter((call) => call.cmd === 'get_open_windows').length)).toBe(focusesBefore);
  });

  it('the focus watch stops when the panel closes', async () => {
    await openWriter('Can we meet at 3?');
    const asks = () => withControl((control) => control.calls.filter((call) => call.cmd === 'check_text_field_focus').length);
    await eventually(asks).toBeGreaterThanOrEqual(2);
    await page.getByRole('button', { name: 'Close' }).click();
    await page.getByTestId('smart-reply-assistant').waitFor({ state: 'detached' });
    const after = await asks();
    await page.waitForTimeout(1_600);
    expect(await asks()).toBe(after);
  });
});

describe('hostile AI answers', () => {
  it('run nothing in the answer card nor in either saved note', async () => {
    const payloads: string[] = corpus.payloads;
    const hostile = payloads.join('\n\n');
    await script([
      { path: '/ai/crop-ask', reply: { json: { answer: hostile } } },
      { path: '/chat', reply: { json: { choices: [{ message: { content: hostile } }] } } },
    ]);
    await openCrop();
    await send().click();
    await eventually(() => answerCard().getByRole('button', { name: 'Save Note' }).count()).toBe(1);
    await answerCard().getByRole('button', { name: 'Save Note' }).click();
    await openWriter('Anything?');
    await eventually(() => page.getByLabel('Suggested Copy').inputValue()).toBe(hostile);
    await page.getByRole('button', { name: 'Save as Note' }).click();

    expect(await withControl((control) => control.notes.length)).toBe(2);

    // The answer as shown and both notes as a note shows them, every handler given its chance.
    const ran = await page.evaluate(async () => {
      const w = window as unknown as { __panels: Control; __ran: string[] };
      const root = document.createElement('div');
      root.id = 'saved-notes';
      document.body.append(root);
      for (const note of w.__panels.notes) {
        const holder = document.createElement('div');
        holder.innerHTML = note.content;
        root.append(holder);
      }
      for (const element of Array.from(document.querySelectorAll('[data-testid="crop-answer"] .note-html *, #saved-notes *'))) {
        const types = ['mouseover', 'mouseenter', 'focus', 'change', 'toggle'];
        if (!element.closest('a')) types.push('click');
        for (const type of types) element.dispatchEvent(new Event(type, { bubbles: true }));
      }
      await new Promise((resolve) => setTimeout(resolve, 500));
      return w.__ran;
    });
    expect(ran).toEqual([]);
  });
});
