import { useCallback, useState } from 'react';
import { invokeCommand, isInsideHost } from '../bridge';
import { restoreOverlayWindow } from './modeRule';

/** A selection this long or longer is no word to look up. */
export const LOOKUP_WORD_LIMIT = 50;

/**
 * The word to look up: the given one, else the user's current selection. The selection is taken
 * before the overlay comes forward, since taking it copies from the window that has the focus,
 * which afterwards would be the overlay itself. A failed grab or restore still opens the panel.
 */
export async function takeLookupWord(word?: string): Promise<string> {
  let text = '';
  if (word) {
    text = word;
  } else {
    try {
      const grabbed = await invokeCommand<unknown>('grab_selected_text');
      text = typeof grabbed === 'string' ? grabbed : '';
    } catch (error) {
      console.error('Failed to grab selected text:', error);
      text = '';
    }
  }
  if (isInsideHost()) {
    try {
      await restoreOverlayWindow();
    } catch (error) {
      console.error('Failed to restore window on lookup:', error);
    }
  }
  const trimmed = text.trim();
  return trimmed.length >= 1 && trimmed.length < LOOKUP_WORD_LIMIT ? trimmed : '';
}

/** The floating dictionary's open flag and word, with the look-up's entry point and the close. */
export function useWordLookup() {
  const [dictionaryOpen, setDictionaryOpen] = useState(false);
  const [dictionaryWord, setDictionaryWord] = useState('');
  const openWordLookup = useCallback(async (word?: string) => {
    const chosen = await takeLookupWord(word);
    setDictionaryWord(chosen);
    setDictionaryOpen(true);
  }, []);
  const closeDictionary = useCallback(() => {
    setDictionaryOpen(false);
    setDictionaryWord('');
  }, []);
  return { dictionaryOpen, dictionaryWord, openWordLookup, closeDictionary };
}
