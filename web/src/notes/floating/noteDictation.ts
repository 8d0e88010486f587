import { escapeHtml } from '../../foundation/html';

/** The dictation as a floating note sees it. */
export interface NoteDictation {
  isRecording: boolean;
  isProcessing: boolean;
  /** Starts a recording whose final transcript goes to `receive`, once. */
  start: (receive: (transcript: string) => void) => void;
  stop: () => void;
  cancel?: () => void;
}

/**
 * Puts a transcript into the note: at the editor's caret when the editor offers that, else as a
 * paragraph after the content, the text escaped so that it stays text.
 */
export function deliverTranscript(
  transcript: string,
  insertAtCaret: ((text: string) => void) | null,
  appendToContent: (html: string) => void,
): void {
  const text = transcript.trim();
  if (!text) return;
  if (insertAtCaret) {
    try {
      insertAtCaret(text);
      return;
    } catch (error) {
      console.warn('Inserting the dictation at the caret failed; adding it at the end:', error);
    }
  }
  appendToContent(`<p>${escapeHtml(text)}</p>`);
}
