import { describe, expect, it } from 'vitest';
import type { ActiveContext } from '../bridge';
import {
  buildSuggestionItems,
  deriveCaptureBinding,
  fitNote,
  getSmartWriterActions,
  isAiWork,
  pickSuggestionIcon,
  placeMenu,
  plainNoteMarkdown,
  replyInstruction,
  tonePrompt,
  writerCase,
} from './captureRules';
import { testContext } from '../testing/notes';

const context = testContext;

describe('the binding of a capture', () => {
  it.each<[string, ActiveContext | null, string | undefined, unknown]>([
    ['no context', null, undefined, { binding: { type: 'none', identifier: '' } }],
    [
      'a page address without a scheme',
      context({ process: 'firefox', url: 'docs.example.org/guide/intro' }),
      undefined,
      {
        binding: { type: 'domain', identifier: 'docs.example.org' },
        suggestedBindings: { domain: 'docs.example.org', url: 'docs.example.org/guide/intro' },
      },
    ],
    [
      'a suggestion address wins over the page',
      context({ process: 'firefox', url: 'a.example' }),
      'https://b.example/x',
      { binding: { type: 'domain', identifier: 'b.example' }, suggestedBindings: { domain: 'b.example', url: 'https://b.example/x' } },
    ],
    ['an address starting with http that does not parse', context({ url: 'http://' }), undefined, { binding: { type: 'window', identifier: 'notes.txt - gedit' } }],
    ['an application', context({}), undefined, { binding: { type: 'process', identifier: 'gedit' } }],
    ['the desktop in any letter case', context({ process: 'EXPLORER.exe', title: 'Program Manager' }), undefined, { binding: { type: 'desktop', identifier: '' } }],
  ])('%s', (_, ctx, url, expected) => {
    expect(deriveCaptureBinding(ctx, url)).toEqual(expected);
  });
});

describe('placing notes and the menu', () => {
  const page = { width: 1920, height: 1080 };
  it.each<[string, [number, number], { width?: number; height?: number } | undefined, { x: number; y: number }]>([
    ['pushed back from the right edge', [1800, 100], { width: 400, height: 300 }, { x: 1520, y: 100 }],
    ['above the page is the top', [100, -20], { width: 400, height: 300 }, { x: 100, y: 0 }],
    ['a size without width uses 400 × 300', [1900, 1000], { height: 0 }, { x: 1520, y: 780 }],
  ])('a note %s', (_, [x, y], size, expected) => {
    expect(fitNote(x, y, size, page)).toEqual(expected);
  });

  it.each<[[number, number], { left: number; top: number }]>([
    [[5, 5], { left: 160, top: 20 }],
    [[1920, 1080], { left: 1760, top: 680 }],
    [[900, 500], { left: 900, top: 480 }],
  ])('the menu opened at %j has its top-centre at %j', ([x, y], expected) => {
    expect(placeMenu(x, y, page)).toEqual(expected);
  });
});

describe('notes made without AI', () => {
  it.each<[string, string, string]>([
    ['capture_text', 'plain words', 'plain words'],
    ['save_note', 'plain words', 'plain words'],
    ['capture_quote', 'wise words', '> "wise words"'],
    ['smart_code', 'a()\nb()', '**Code Snippet:**\n\n```\na()\nb()\n```'],
    ['smart_terminal', 'ls -la', '**Command:**\n\n```bash\nls -la\n```'],
    ['smart_youtube', '', '**Video:** A talk\n\n'],
    ['quick_note', 'anything', 'anything'],
  ])('%s', (action, text, markdown) => {
    expect(plainNoteMarkdown(action, text, 'A talk')).toBe(markdown);
  });

  it('a video without a title is named as one', () => {
    expect(plainNoteMarkdown('smart_youtube', '', '')).toBe('**Video:** YouTube Video\n\n');
  });

  it.each<[string, string, string | undefined, string | undefined, boolean]>([
    ['smart_write', 'text', 'Fix it', undefined, true],
    ['smart_write', '   ', 'Fix it', 'data:image/png;base64,AA', false],
    ['smart_primary', '', 'Describe', 'data:image/png;base64,AA', true],
    ['smart_primary', '', 'Describe', undefined, false],
    ['summarize', 'text', undefined, undefined, true],
    ['extract_points', 'text', undefined, undefined, true],
    ['turn_task', 'text', undefined, undefined, true],
    ['capture_text', 'text', undefined, 'data:image/png;base64,AA', false],
  ])('%s with text %j, prompt %j and picture %j is AI work: %s', (action, text, prompt, picture, expected) => {
    expect(isAiWork(action, text, prompt, picture)).toBe(expected);
  });
});

describe('the Smart Writer', () => {
  it.each<[string, Partial<ActiveContext>, string, string]>([
    ['an editor process', { process: 'Code' }, 'hello', 'code'],
    ['"delete" holds "let", even in a mail program', { process: 'thunderbird', title: 'Inbox' }, 'please delete this', 'code'],
    ['"letter" holds "let"', { process: 'slack' }, 'a letter', 'code'],
    ['a brace', { process: 'gedit' }, 'x }', 'code'],
    ['a chat window by title', { process: 'firefox', title: 'General - Discord' }, 'hello there', 'chat'],
    ['anything else', { process: 'gedit' }, 'hello there', 'other'],
  ])('%s', (_, fields, text, expected) => {
    expect(writerCase(context(fields), text)).toBe(expected);
  });

  it('a text that wants an answer puts "Draft Reply" first', () => {
    const chat = context({ process: 'slack' });
    expect(getSmartWriterActions(chat, 'see you', true).map((item) => item.id)).toEqual([
      'draft_reply',
      'rewrite',
      'fix_grammar',
      'make_shorter',
    ]);
    const editor = getSmartWriterActions(context({}), 'see you', true);
    expect(editor.map((item) => item.id)).toEqual(['draft_reply', 'rewrite', 'fix_grammar', 'make_shorter', 'make_longer']);
    expect(editor[0]).toMatchObject({ label: 'Draft Reply', hasTones: true });
    expect(getSmartWriterActions(context({}), 'see you', false)[0].id).toBe('rewrite');
  });

  it('a tone choice carries its tone, length and item', () => {
    expect(JSON.parse(tonePrompt('casual', 'long', 'rewrite'))).toEqual({ tone: 'casual', length: 'long', actionId: 'rewrite' });
    expect(JSON.parse(tonePrompt('direct', 'medium', null))).toEqual({ tone: 'direct', length: 'medium', actionId: 'rewrite' });
  });
});

describe('AI suggestions', () => {
  it.each<[string | undefined, string, string]>([
    ['play_video', 'Watch', 'sparkles'],
    ['view_logs', 'Open', 'terminal'],
    [undefined, 'Open the dialog', 'terminal'],
    [undefined, 'Browse the catalog', 'terminal'],
    ['explain', 'Debug this script', 'code'],
    [undefined, 'Summarize the page', 'document'],
    [undefined, 'Make a flashcard', 'book'],
    [undefined, 'Something new', 'sparkles'],
  ])('action %j labelled %j gets the %s icon', (action, label, icon) => {
    expect(pickSuggestionIcon(action, label)).toBe(icon);
  });

  it('the list keeps the primary, drops case-insensitive repeats and the built-in items', () => {
    const items = buildSuggestionItems({
      primary: { label: 'Summarize Article', action: 'summarize', prompt: 'Sum up', url: 'example.org/a' },
      additional: [
        { label: 'summarize article', action: 'other', prompt: 'x' },
        { label: 'Quick Note', action: 'quick_note', prompt: '' },
        { label: 'Explain', prompt: 'Explain it' },
      ],
    });
    expect(items).toEqual([
      { id: 'summarize', label: 'Summarize Article', icon: 'document', prompt: 'Sum up', url: 'example.org/a' },
      { id: 'smart_add', label: 'Explain', icon: 'bulb', prompt: 'Explain it', url: undefined },
    ]);
  });

  it.each<[string, unknown]>([
    ['no label anywhere', { primary: { action: 'x' }, additional: [{ prompt: 'y' }] }],
    ['additional is not a list', { primary: { label: '' }, additional: 'nope' }],
    ['only built-in labels', { primary: { label: 'Capture Area' }, additional: [{ label: 'AI Suggestions' }] }],
    ['no answer', null],
  ])('a malformed answer gives no items: %s', (_, answer) => {
    expect(buildSuggestionItems(answer as never)).toEqual([]);
  });

  it('an unnamed primary gets its own id', () => {
    expect(buildSuggestionItems({ primary: { label: 'Look closer', prompt: 'p' }, additional: [] })[0].id).toBe('smart_primary');
  });
});

describe('the reply writer\'s instruction', () => {
  const lengthRules: Array<[string, string]> = [
    ['short', 'The output must be concise, short, and to the point (around 1-2 standard, compact sentences).'],
    ['medium', 'The output must be of medium length (around 1-2 balanced, standard paragraphs).'],
    ['long', 'The output must be highly detailed, complete, comprehensive, and substantially long.'],
    // Any length it does not know asks for the long form.
    ['', 'The output must be highly detailed, complete, comprehensive, and substantially long.'],
  ];
  const replyRules =
    "Write a reply to the message below, from the recipient's perspective.\n\nRules:\n" +
    '- Write in first person, as the recipient directly addressing the sender.\n' +
    "- Respond directly to the message's content, questions, or requests.\n" +
    '- Do NOT rewrite, paraphrase, summarize, or echo the message below.\n';
  const cases = ['professional', 'casual', 'friendly', 'direct'].flatMap((tone) =>
    lengthRules.flatMap(([length, rule]) => [
      [tone, length, 'draft_reply', `${replyRules}- Use a ${tone} tone. ${rule}`],
      [tone, length, 'rewrite', `Rewrite the following text perfectly using a ${tone} tone. ${rule}`],
    ]),
  );

  it.each(cases)('%s, "%s", %s', (tone, length, actionId, expected) => {
    expect(replyInstruction(tone, length, actionId)).toBe(expected);
  });
});
