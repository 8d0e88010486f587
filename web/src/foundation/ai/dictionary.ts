import { getApiBase, isAiServiceConfigured, NO_BACKEND_TEXT } from '../api/apiBase';
import { describeAiError } from './aiText';

// The dictionary look-up: the product's back end first, a public dictionary service when the back
// end cannot answer, both within one time limit, and one answer shape built from either source.

/** One sense of a word. */
export interface WordSense {
  partOfSpeech: string;
  senseLabel: string;
  definition: string;
  example: string;
  synonyms: string[];
  antonyms: string[];
}

/** The result of a look-up. */
export interface WordInfo {
  word: string;
  phonetics: string;
  partOfSpeech: string;
  definition: string;
  etymology: string;
  examples: string[];
  synonyms: string[];
  antonyms: string[];
  isHomonym: boolean;
  homonymExplanation: string;
  meanings: WordSense[];
}

export const LOOKUP_LIMIT_MS = 30_000;
export const LOOKUP_TEXTS = {
  invalidWord: 'Please specify a valid word.',
  fallbackFailed: 'Failed to look up word on fallback dictionary server.',
  timedOut: 'Dictionary lookup timed out. Please check your connection and try again.',
  notFound: (word: string) => `Word "${word}" not found in dictionary database.`,
  noEntry: (word: string) => `Word "${word}" definition details unavailable.`,
} as const;

/** Looked-up words of this page, by the cleaned word in lower case; only successes enter. */
const lookupCache = new Map<string, WordInfo>();

// The 24 characters that a word loses wherever they stand.
const STRIPPED = /[.,/#!$%^&*;:{}=\-_`~()?"']/g;

export function cleanLookupWord(text: string): string {
  return text.trim().replace(STRIPPED, '');
}

function isLoopback(hostname: string): boolean {
  return hostname === 'localhost' || hostname === '[::1]' || /^127(\.\d{1,3}){3}$/.test(hostname);
}

let warnedUnsafe = false;

/**
 * The public dictionary service's base address (a build setting), without a trailing "/"; empty
 * when the build names none, or names one that would carry the user's words in the clear.
 */
export function getDictionaryBase(): string {
  const configured = (import.meta.env.VITE_DICTIONARY_API_BASE ?? '').trim().replace(/\/+$/, '');
  if (configured === '') return '';
  try {
    const url = new URL(configured);
    if (url.protocol === 'https:' || (url.protocol === 'http:' && isLoopback(url.hostname))) return configured;
  } catch {
    // Not an address at all: treated like one that is not allowed.
  }
  if (!warnedUnsafe) {
    warnedUnsafe = true;
    console.warn('[aiService] Ignoring the configured dictionary address: it must use https (or http to this machine).');
  }
  return '';
}

/** Failures whose text is already meant for the user. */
class LookupFailure extends Error {}

class LookupTimeout extends Error {}

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json => typeof value === 'object' && value !== null;
const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((item) => typeof item === 'string') : []);

/** The back end's answer, or undefined when the look-up is to fall back to the public service. */
async function askBackend(word: string, signal: AbortSignal): Promise<unknown> {
  try {
    const base = getApiBase();
    // A build without a back end has nothing to ask; the public service is the only source.
    if (base === '') throw new Error('No back end is configured.');
    const address = `${base}/dictionary/${encodeURIComponent(word)}`;
    console.log('[aiService] Fetching dictionary info for', word, address);
    const response = await fetch(address, { method: 'GET', signal });
    const contentType = response.headers.get('content-type') ?? '';
    if (!response.ok || contentType.includes('text/html')) {
      console.warn('[aiService] Proxy response was not standard JSON (status:', response.status, ')');
      return undefined;
    }
    const body = (await response.text()).trim();
    if (body.startsWith('<!DOCTYPE') || body.startsWith('<html')) {
      console.warn(
        '[aiService] Proxy returned HTML page instead of valid JSON. Falling back to direct public dictionary fetch.',
      );
      return undefined;
    }
    const parsed: unknown = JSON.parse(body);
    return parsed ? parsed : undefined;
  } catch (error) {
    if (signal.aborted) throw error;
    console.warn('[aiService] Exception during proxy fetch. Direct fallback to public API initiated.', error);
    return undefined;
  }
}

async function askPublicService(word: string, signal: AbortSignal): Promise<unknown> {
  const base = getDictionaryBase();
  // Without a configured service nothing is sent anywhere.
  if (base === '') throw new LookupFailure(LOOKUP_TEXTS.fallbackFailed);
  console.log('[aiService] Requesting public dictionary API directly for', word);
  const response = await fetch(`${base}/api/v2/entries/en/${encodeURIComponent(word)}`, { method: 'GET', signal });
  if (response.status === 404) throw new LookupFailure(LOOKUP_TEXTS.notFound(word));
  if (!response.ok) throw new LookupFailure(LOOKUP_TEXTS.fallbackFailed);
  return response.json();
}

const capitalised = (word: string) => word.charAt(0).toUpperCase() + word.slice(1);

function exampleFor(word: string, partOfSpeech: string): string {
  const kind = partOfSpeech.toLowerCase();
  if (kind.includes('verb')) {
    return `They observed how the subject would ${word.toLowerCase()} under these specific conditions.`;
  }
  if (kind.includes('adj')) {
    return `The speaker gave a particularly ${word.toLowerCase()} presentation during the symposium.`;
  }
  return `${capitalised(word)} serves as a quintessential element in this context.`;
}

const distinct = (list: string[]) => [...new Set(list.filter((item) => item !== ''))];

/** Builds the look-up's answer from one dictionary entry of either source. */
export function buildWordInfo(entry: Json, word: string): WordInfo {
  let phonetics = text(entry.phonetic);
  if (phonetics === '' && Array.isArray(entry.phonetics)) {
    const first = entry.phonetics.find((item) => isObject(item) && text(item.text) !== '') as Json | undefined;
    phonetics = first ? text(first.text) : '';
  }

  let primaryPart = text(entry.partOfSpeech);
  let primaryDefinition = text(entry.definition);
  const examples = strings(entry.examples);
  const synonyms = strings(entry.synonyms);
  const antonyms = strings(entry.antonyms);
  const senses: WordSense[] = [];

  const senseOf = (source: Json, partOfSpeech: string, senseLabel: string): WordSense => ({
    partOfSpeech,
    senseLabel,
    definition: text(source.definition),
    example: text(source.example),
    synonyms: strings(source.synonyms),
    antonyms: strings(source.antonyms),
  });
  const takeDefinition = (definition: string) => {
    if (primaryDefinition === '') primaryDefinition = definition;
  };
  const takeExample = (source: Json) => {
    if (text(source.example) !== '') examples.push(text(source.example));
  };

  if (Array.isArray(entry.meanings)) {
    const meanings = entry.meanings.filter(isObject);
    if (primaryPart === '' && meanings.length > 0) primaryPart = text(meanings[0].partOfSpeech);
    for (const meaning of meanings) {
      const partOfSpeech = text(meaning.partOfSpeech) || primaryPart || 'term';
      const senseLabel = text(meaning.senseLabel);
      if (Array.isArray(meaning.definitions)) {
        for (const item of meaning.definitions.filter(isObject)) {
          const hasDefinition = text(item.definition) !== '';
          if (hasDefinition) takeDefinition(text(item.definition));
          takeExample(item);
          synonyms.push(...strings(item.synonyms));
          antonyms.push(...strings(item.antonyms));
          if (hasDefinition) senses.push(senseOf(item, partOfSpeech, senseLabel));
        }
      } else if (typeof meaning.definition === 'string') {
        takeDefinition(meaning.definition);
        takeExample(meaning);
        senses.push(senseOf(meaning, partOfSpeech, senseLabel));
      }
      synonyms.push(...strings(meaning.synonyms));
      antonyms.push(...strings(meaning.antonyms));
    }
  }

  senses.forEach((sense, index) => {
    if (sense.example.trim() !== '') return;
    if (examples[index]) {
      sense.example = examples[index];
    } else {
      sense.example = exampleFor(word, sense.partOfSpeech);
      examples.push(sense.example);
    }
  });

  let finalExamples = distinct(examples);
  if (finalExamples.length === 0) finalExamples = [`${capitalised(word)} plays an integral role in clarifying this concept.`];

  let isHomonym = Boolean(entry.isHomonym);
  let homonymExplanation = text(entry.homonymExplanation);
  if (!isHomonym && senses.length >= 2) {
    const parts = [...new Set(senses.map((sense) => sense.partOfSpeech.toLowerCase()))];
    if (parts.length >= 2) {
      isHomonym = true;
      if (homonymExplanation === '') {
        homonymExplanation = `"${word}" is a word with distinct meanings and grammatical roles (${parts.join(' & ')}). See the separate definitions below for each context.`;
      }
    }
  }

  return {
    word: text(entry.word) || word,
    phonetics,
    partOfSpeech: primaryPart || senses[0]?.partOfSpeech || 'term',
    definition: primaryDefinition || senses[0]?.definition || 'No definition returned.',
    etymology:
      text(entry.etymology) ||
      `Etymological original root-tracing for "${word}" reflects standard linguistic evolution.`,
    examples: finalExamples,
    synonyms: distinct(synonyms),
    antonyms: distinct(antonyms),
    isHomonym,
    homonymExplanation,
    meanings: senses,
  };
}

/**
 * Explains one English word. Fails with words for the user; when the caller's own signal aborted
 * the look-up, with that abort unchanged. One time limit covers both requests.
 */
export async function lookupWordInfo(rawWord: string, signal?: AbortSignal): Promise<WordInfo> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(new LookupTimeout(LOOKUP_TEXTS.timedOut)), LOOKUP_LIMIT_MS);
  const passOnAbort = () => controller.abort(signal?.reason);
  if (signal?.aborted) passOnAbort();
  else signal?.addEventListener('abort', passOnAbort, { once: true });

  try {
    const word = cleanLookupWord(rawWord);
    if (word === '') throw new LookupFailure(LOOKUP_TEXTS.invalidWord);
    const key = word.toLowerCase();
    const cached = lookupCache.get(key);
    if (cached) return cached;
    // With neither source configured there is nothing to ask, and no fall-back server failed.
    if (!isAiServiceConfigured() && getDictionaryBase() === '') throw new LookupFailure(NO_BACKEND_TEXT);
    if (controller.signal.aborted) throw controller.signal.reason;

    let answer = await askBackend(word, controller.signal);
    if (answer === undefined) answer = await askPublicService(word, controller.signal);

    const entry = Array.isArray(answer) ? answer[0] : answer;
    if (!isObject(entry)) throw new LookupFailure(LOOKUP_TEXTS.noEntry(word));
    const info = buildWordInfo(entry, word);
    lookupCache.set(key, info);
    return info;
  } catch (error) {
    if (signal?.aborted) throw signal.reason ?? error;
    if (controller.signal.aborted && controller.signal.reason instanceof LookupTimeout) {
      throw new Error(LOOKUP_TEXTS.timedOut);
    }
    if (error instanceof LookupFailure) throw error;
    console.error('Error in lookupWordInfo:', error);
    throw new Error(describeAiError(error));
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener('abort', passOnAbort);
  }
}
