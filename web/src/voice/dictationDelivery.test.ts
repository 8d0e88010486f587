import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ActiveContext } from '../bridge';
import { DictationDelivery, FIELD_PATIENCE_MS, FIELD_RETRY_MS, REFOCUS_SETTLE_MS, type DeliveryPorts } from './dictationDelivery';

const context = (process: string, title = `${process} window`): ActiveContext => ({
  process,
  title,
  pid: 42,
  x: 0,
  y: 0,
  width: 800,
  height: 600,
  is_minimized: false,
});
const EDITOR = context('gedit', 'notes.txt - gedit');

/** A fake host and note store that write down what delivery does, in order. */
function setUp(options: { focused?: boolean[] | boolean; typeFails?: boolean; focusThrows?: boolean } = {}) {
  const log: string[] = [];
  const notes = new Map<string, string>();
  const answers = Array.isArray(options.focused) ? [...options.focused] : null;
  const clock = { now: 0 };
  const fixed = typeof options.focused === 'boolean' ? options.focused : true;
  const ports: DeliveryPorts = {
    checkTextFieldFocus: vi.fn(async () => {
      log.push('check');
      if (options.focusThrows) throw new Error('bus gone');
      return answers ? (answers.shift() ?? false) : fixed;
    }),
    typeText: vi.fn(async (text: string) => {
      log.push(`type ${text}`);
      if (options.typeFails) throw new Error('no keyboard');
    }),
    focusWindow: vi.fn(async (title: string) => void log.push(`focus ${title}`)),
    addNote: vi.fn((content: string) => {
      const id = `note-${notes.size + 1}`;
      notes.set(id, content);
      log.push(`add ${id}`);
      return id;
    }),
    updateNoteContent: vi.fn((id: string, content: string) => {
      notes.set(id, content);
      log.push(`update ${id}`);
    }),
    sleep: vi.fn(async (ms: number) => {
      clock.now += ms;
      log.push(`wait ${ms}`);
    }),
    now: () => clock.now,
  };
  const delivery = new DictationDelivery(ports);
  delivery.beginRecordingContext(EDITOR);
  return { delivery, ports, log, notes, clock };
}

let errors: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('where a final text goes', () => {
  it.each([
    { name: 'target cursor, field focused: typed after the window is back', target: 'cursor', focused: true, log: ['focus notes.txt - gedit', 'wait 300', 'check', 'type hello'] },
    { name: 'target note, field focused now: typed', target: 'note', focused: [true, true], log: ['check', 'focus notes.txt - gedit', 'wait 300', 'check', 'type hello'] },
    { name: 'target note, no field: the dictation note', target: 'note', focused: false, log: ['check', 'add note-1'] },
  ] as const)('$name', async ({ target, focused, log: expected }) => {
    const { delivery, log, notes } = setUp({ focused: focused as boolean | boolean[] });
    await delivery.deliverDictation('hello', target);
    expect(log).toEqual(expected);
    if ((expected as readonly string[]).includes('add note-1')) expect(notes.get('note-1')).toBe('hello');
  });

  it('stopped with the display, which took the keyboard: the window comes back before the test, so the text is typed', async () => {
    const { delivery, ports, log, notes } = setUp();
    // The overlay holds the keyboard until the window dictated for is brought back.
    let overlayHasKeyboard = true;
    vi.mocked(ports.focusWindow).mockImplementation(async () => void (overlayHasKeyboard = false));
    vi.mocked(ports.checkTextFieldFocus).mockImplementation(async () => !overlayHasKeyboard);
    await delivery.deliverDictation('hello', 'cursor');
    expect(ports.typeText).toHaveBeenCalledWith('hello');
    expect(notes.size).toBe(0);
    expect(log).toEqual(['wait 300', 'type hello']);
  });

  it('a field that answers late after the refocus still gets the text; one that never does, the note after the patience', async () => {
    // A loaded machine: the window manager hands the keyboard back late, or the accessibility
    // service gives up on the busy window and answers "no field" a few times.
    const late = setUp({ focused: [false, false, false, true] });
    await late.delivery.deliverDictation('hello', 'cursor');
    expect(late.log).toEqual([
      'focus notes.txt - gedit',
      'wait 300',
      ...Array(3).fill(['check', `wait ${FIELD_RETRY_MS}`]).flat(),
      'check',
      'type hello',
    ]);
    expect(late.notes.size).toBe(0);

    const never = setUp({ focused: false });
    await never.delivery.deliverDictation('hello', 'cursor');
    expect(never.ports.typeText).not.toHaveBeenCalled();
    expect(never.notes.get('note-1')).toBe('hello');
    const waited = never.clock.now - REFOCUS_SETTLE_MS;
    expect(waited).toBeGreaterThanOrEqual(FIELD_PATIENCE_MS);
    expect(waited).toBeLessThan(FIELD_PATIENCE_MS + FIELD_RETRY_MS);
    expect(never.log.at(-2)).toBe('check');
  });

  it("a note's own receiver takes the text even with a field focused, once; the next text goes on as usual", async () => {
    const { delivery, log } = setUp({ focused: true });
    const receive = vi.fn();
    delivery.oneShot = receive;
    await delivery.deliverDictation('for the note', 'cursor');
    expect(receive).toHaveBeenCalledWith('for the note');
    expect(log).toEqual([]);
    await delivery.deliverDictation('next', 'cursor');
    expect(receive).toHaveBeenCalledTimes(1);
    expect(log).toContain('type next');
  });

  it('a registered receiver takes every text and stays; null clears it', async () => {
    const { delivery, log } = setUp({ focused: true });
    const question = vi.fn();
    delivery.registerVoiceHandler(question);
    await delivery.deliverDictation('one', 'cursor');
    await delivery.deliverDictation('two', 'note');
    expect(question.mock.calls).toEqual([['one'], ['two']]);
    expect(log).toEqual([]);
    delivery.registerVoiceHandler(null);
    await delivery.deliverDictation('three', 'cursor');
    expect(log).toContain('type three');
  });

  it('the direct path creates the note, then replaces its text; the typing path appends with one space', async () => {
    const direct = setUp({ focused: false });
    await direct.delivery.deliverDictation('first', 'note');
    await direct.delivery.deliverDictation('second', 'note');
    expect([...direct.notes]).toEqual([['note-1', 'second']]);

    const typing = setUp({ typeFails: true });
    await typing.delivery.deliverDictation('first', 'cursor');
    await typing.delivery.deliverDictation('second', 'cursor');
    expect([...typing.notes]).toEqual([['note-1', 'first second']]);
    expect(errors).toHaveBeenCalledWith('Typing failed:', expect.any(Error));
  });

  it('text goes into a note as text: &, < and > escaped', async () => {
    const { delivery, notes } = setUp({ focused: false });
    await delivery.deliverDictation('<b>bold</b> & "quoted"', 'note');
    expect(notes.get('note-1')).toBe('&lt;b&gt;bold&lt;/b&gt; &amp; "quoted"');
  });

  it('a failing text-field test counts as no field', async () => {
    const { delivery, log } = setUp({ focusThrows: true });
    await delivery.deliverDictation('kept', 'note');
    expect(log).toEqual(['check', 'add note-1']);
  });
});

describe('the window dictated for', () => {
  it('is brought back once per recording; a new recording brings it back again and starts a new note', async () => {
    const { delivery, log, notes } = setUp({ typeFails: true });
    await delivery.deliverDictation('a', 'cursor');
    await delivery.deliverDictation('b', 'cursor');
    expect(log.filter((line) => line.startsWith('focus'))).toHaveLength(1);
    delivery.beginRecordingContext(context('firefox', 'Mail'));
    await delivery.deliverDictation('c', 'cursor');
    expect(log.filter((line) => line.startsWith('focus'))).toEqual(['focus notes.txt - gedit', 'focus Mail']);
    expect([...notes]).toEqual([
      ['note-1', 'a b'],
      ['note-2', 'c'],
    ]);
  });

  it('is never this program: its own window in front keeps the earlier target', async () => {
    const { delivery, log } = setUp({ focused: true });
    delivery.beginRecordingContext(context('Pivra', 'Pivra'));
    delivery.beginRecordingContext(context('pivra-desktop'));
    delivery.beginRecordingContext(null);
    await delivery.deliverDictation('x', 'cursor');
    expect(log[0]).toBe('focus notes.txt - gedit');
  });

  it('without a target the text is typed where the keyboard is', async () => {
    const { ports } = setUp();
    const delivery = new DictationDelivery(ports);
    delivery.beginRecordingContext(context('pivra'));
    await delivery.deliverDictation('x', 'cursor');
    expect(ports.focusWindow).not.toHaveBeenCalled();
    expect(ports.typeText).toHaveBeenCalledWith('x');
  });

  it('a failed refocus is logged, tried no more in the recording, and the text is still typed', async () => {
    const { delivery, ports } = setUp({ focused: true });
    vi.mocked(ports.focusWindow).mockRejectedValue(new Error('gone'));
    await delivery.deliverDictation('a', 'cursor');
    await delivery.deliverDictation('b', 'cursor');
    expect(errors).toHaveBeenCalledWith('Failed to restore focus to target window', expect.any(Error));
    expect(ports.focusWindow).toHaveBeenCalledTimes(1);
    expect(ports.typeText).toHaveBeenCalledTimes(2);
  });
});
