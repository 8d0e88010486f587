import type { ActiveContext } from '../bridge';
import type { VoiceTarget } from './types';

/** After bringing the dictated-for window back, the time it gets to take the keyboard. */
export const REFOCUS_SETTLE_MS = 300;
/**
 * How long a text field that was seen is looked for again before the text goes to a note, and how
 * often: on a loaded machine the window manager hands the keyboard back late, and the
 * accessibility service gives up on a busy program and answers "no field".
 */
export const FIELD_PATIENCE_MS = 2000;
export const FIELD_RETRY_MS = 100;

export type DictationHandler = (text: string) => void;

/** What delivery needs from the host and the note store. */
export interface DeliveryPorts {
  checkTextFieldFocus: () => Promise<boolean>;
  typeText: (text: string) => Promise<void>;
  focusWindow: (title: string, process: string) => Promise<void>;
  /** Creates an unbound note of the default colour and size holding this HTML; answers its id. */
  addNote: (content: string) => string;
  updateNoteContent: (id: string, content: string) => void;
  sleep: (ms: number) => Promise<void>;
  /** Milliseconds on a clock that only moves forward. */
  now: () => number;
}

/** A note's content is HTML: dictated text goes in as text. */
export function dictationNoteHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

/** Whether a window belongs to this program, which is never the one dictated for. */
export function isOwnProcess(process: string | undefined): boolean {
  return !process || process.toLowerCase().includes('pivra');
}

/**
 * Where a finished dictation goes: to whoever asked for it (a note's own button, once; a
 * registered receiver such as crop and ask's question, every time), else typed into the window
 * the user dictated for, else into a dictation note that collects the recording's text.
 */
export class DictationDelivery {
  targetWindow: ActiveContext | null = null;
  refocused = false;
  noteId: string | null = null;
  noteText = '';
  oneShot: DictationHandler | null = null;
  registered: DictationHandler | null = null;

  constructor(private readonly ports: DeliveryPorts) {}

  /**
   * A recording started, or the window in front changed while one runs: the new recording's text
   * gets a note of its own, and the window in front becomes the one to type into unless it is
   * this program's.
   */
  beginRecordingContext(context: ActiveContext | null): void {
    this.refocused = false;
    this.noteId = null;
    this.noteText = '';
    if (context && !isOwnProcess(context.process)) this.targetWindow = context;
  }

  readonly registerVoiceHandler = (handler: DictationHandler | null): void => {
    this.registered = handler;
  };

  readonly deliverDictation = async (text: string, target: VoiceTarget): Promise<void> => {
    const oneShot = this.oneShot;
    if (oneShot) {
      this.oneShot = null;
      oneShot(text);
      return;
    }
    if (this.registered) {
      this.registered(text);
      return;
    }
    if (target === 'cursor' || (await this.fieldFocused())) {
      await this.typeDictationAtCursor(text);
      return;
    }
    this.writeNote(text);
  };

  /**
   * Types the text where the user dictated. The window is brought back before the text-field test:
   * stopping with the status display gives the overlay the keyboard, and the test would then
   * answer for the overlay. A text field was seen to get here, so a "no" is asked again for a
   * while before it counts. Whatever cannot be typed is kept in the dictation note.
   */
  readonly typeDictationAtCursor = async (text: string): Promise<void> => {
    const target = this.targetWindow;
    if (!this.refocused && target && !isOwnProcess(target.process)) {
      try {
        await this.ports.focusWindow(target.title, target.process);
        await this.ports.sleep(REFOCUS_SETTLE_MS);
      } catch (error) {
        console.error('Failed to restore focus to target window', error);
      }
      this.refocused = true;
    }
    if (!(await this.fieldFocusedWithin(FIELD_PATIENCE_MS))) {
      this.appendToNote(text);
      return;
    }
    try {
      await this.ports.typeText(text);
    } catch (error) {
      console.error('Typing failed:', error);
      this.appendToNote(text);
    }
  };

  private async fieldFocused(): Promise<boolean> {
    try {
      return (await this.ports.checkTextFieldFocus()) === true;
    } catch {
      return false;
    }
  }

  private async fieldFocusedWithin(patience: number): Promise<boolean> {
    const giveUp = this.ports.now() + patience;
    for (;;) {
      if (await this.fieldFocused()) return true;
      if (this.ports.now() >= giveUp) return false;
      await this.ports.sleep(FIELD_RETRY_MS);
    }
  }

  private appendToNote(text: string): void {
    this.writeNote(this.noteText ? `${this.noteText} ${text}` : text);
  }

  private writeNote(text: string): void {
    const html = dictationNoteHtml(text);
    if (this.noteId) this.ports.updateNoteContent(this.noteId, html);
    else this.noteId = this.ports.addNote(html);
    this.noteText = text;
  }
}
