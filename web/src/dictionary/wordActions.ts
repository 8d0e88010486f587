import { useCallback, useRef, useState } from 'react';
import { lookupWordInfo, type WordInfo } from '../foundation/ai/aiService';
import { sendWindowEvent } from '../foundation/storage';
import type { WordFields } from '../foundation/vocabulary/vocabulary';

// What the floating panel and the dashboard's studio do alike with a word.

/** Speaks a word when the web view has speech (on Linux it may have none: then nothing happens). */
export function speakWord(word: string, options: { rate: number; pitch?: number; lang?: string }): void {
  const synthesis = typeof window !== 'undefined' ? window.speechSynthesis : undefined;
  if (!synthesis || typeof SpeechSynthesisUtterance === 'undefined') return;
  synthesis.cancel();
  const utterance = new SpeechSynthesisUtterance(word);
  utterance.rate = options.rate;
  if (options.pitch !== undefined) utterance.pitch = options.pitch;
  if (options.lang !== undefined) utterance.lang = options.lang;
  synthesis.speak(utterance);
}

/** Writes a text to the clipboard where there is one; the caller does not wait for it. */
export function copyText(text: string): void {
  navigator.clipboard?.writeText(text).catch((error: unknown) => console.warn('[dictionary] copy failed', error));
}

export function infoToast(title: string, message: string): void {
  sendWindowEvent('pivra-toast', { title, message, type: 'info', skipHistory: true });
}

/** The fields a save takes from a look-up's answer. */
export function fieldsOf(info: WordInfo, notes?: string): WordFields {
  return {
    word: info.word ?? '',
    phonetics: info.phonetics ?? '',
    partOfSpeech: info.partOfSpeech ?? '',
    definition: info.definition ?? '',
    etymology: info.etymology ?? '',
    examples: info.examples ?? [],
    synonyms: info.synonyms ?? [],
    antonyms: info.antonyms ?? [],
    ...(notes !== undefined ? { notes } : {}),
    isHomonym: info.isHomonym,
    homonymExplanation: info.homonymExplanation,
    meanings: info.meanings,
  };
}

export const capitalise = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/**
 * The look-ups of one view. Look-ups are never aborted and may overlap; the newest one started
 * decides what shows, so an older answer that arrives late changes nothing (it still fills the
 * look-up cache).
 */
export function useWordLookups(fallbackError: string, keepResultOnError: boolean) {
  const [result, setResult] = useState<WordInfo | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const newest = useRef(0);

  const lookUp = useCallback(
    async (text: string): Promise<WordInfo | null> => {
      const trimmed = text.trim();
      if (trimmed === '') return null;
      const number = ++newest.current;
      setLoading(true);
      setError(null);
      try {
        const info = await lookupWordInfo(trimmed);
        if (number !== newest.current) return null;
        setResult(info);
        return info;
      } catch (failure) {
        if (number !== newest.current) return null;
        setError((failure instanceof Error && failure.message) || fallbackError);
        if (!keepResultOnError) setResult(null);
        return null;
      } finally {
        if (number === newest.current) setLoading(false);
      }
    },
    [fallbackError, keepResultOnError],
  );

  return { result, setResult, loading, error, setError, lookUp };
}
