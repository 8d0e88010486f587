import { afterEach, describe, expect, it, vi } from 'vitest';
import { createNewNote, generateId, getRandomColor, NOTE_COLORS, sanitizeForFirestore, stripMarkdown } from './notes';

describe('createNewNote', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  const cases: Array<{ args: Parameters<typeof createNewNote>; expected: Record<string, unknown> }> = [
    { args: [], expected: { x: 760, y: 390, width: 400, height: 300, color: 'bg-white' } },
    { args: [0, 0], expected: { x: 0, y: 0, width: 400, height: 300, color: 'bg-white' } },
    { args: [undefined, 10, 'bg-rose-100', { width: 200, height: 0 }], expected: { x: 860, y: 10, width: 200, height: 300, color: 'bg-rose-100' } },
    { args: [5, undefined, '', { width: 0, height: 600 }], expected: { x: 5, y: 240, width: 400, height: 600, color: 'bg-white' } },
  ];
  it.each(cases)('on 1920 x 1080 with $args', ({ args, expected }) => {
    vi.stubGlobal('innerWidth', 1920);
    vi.stubGlobal('innerHeight', 1080);
    const note = createNewNote(...args);
    expect(note).toMatchObject(expected);
  });

  it('is unbound, not hidden away, stamped now and layered by the clock', () => {
    vi.useFakeTimers({ now: 1_700_001_234_567 });
    const note = createNewNote();
    expect(note).toEqual({
      id: expect.stringMatching(/^[0-9a-f-]{36}$/),
      title: '',
      content: '',
      x: expect.any(Number),
      y: expect.any(Number),
      width: 400,
      height: 300,
      color: 'bg-white',
      opacity: 1,
      zIndex: 234_567,
      contextBinding: { type: 'none', identifier: '' },
      ghostMode: false,
      minimized: false,
      docked: false,
      pinned: false,
      archived: false,
      createdAt: 1_700_001_234_567,
      updatedAt: 1_700_001_234_567,
    });
    expect(createNewNote().id).not.toBe(note.id);
  });
});

it('generateId gives version-4 UUIDs', () => {
  expect(generateId()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
});

it('getRandomColor picks only note colours', () => {
  for (let i = 0; i < 50; i++) expect(NOTE_COLORS).toContain(getRandomColor());
});

describe('sanitizeForFirestore', () => {
  it('keeps undefined members as null and drops what JSON cannot hold', () => {
    const input = { a: undefined, b: [undefined, 1], c: { d: undefined, e: 'x' }, f: () => 1 };
    expect(sanitizeForFirestore(input)).toEqual({ a: null, b: [null, 1], c: { d: null, e: 'x' } });
    expect(input.a).toBeUndefined();
  });

  it('copies deeply', () => {
    const input = { list: [{ n: 1 }] };
    const copy = sanitizeForFirestore(input);
    copy.list[0].n = 2;
    expect(input.list[0].n).toBe(1);
  });
});

describe('stripMarkdown', () => {
  it.each([
    ['# Plan\n- a **bold** word and `code`\n> see [the docs](https://example.com)', 'Plan\n• a bold word and code\nsee the docs'],
    ['### Deep heading', 'Deep heading'],
    ['  * item with _stress_ and ***both***', '• item with stress and both'],
    ['__strong__ and *soft*', 'strong and soft'],
    ['\n\n  plain  \n\n', 'plain'],
    ['', ''],
    [undefined, ''],
  ])('%j → %j', (input, expected) => {
    expect(stripMarkdown(input)).toBe(expected);
  });
});
