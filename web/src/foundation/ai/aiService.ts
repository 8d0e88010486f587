import type { ActiveContext } from '../../bridge';
import { apiRequest, BACKEND_PATHS, postPictureRequest, postTranscription } from '../api/apiClient';
import { isAbortError } from '../api/latestRequest';
import { cleanWindowTitle, compressBase64Image, getExeName } from '../utils';
import { cleanAiOutput, describeAiError, dropFillerTranscript } from './aiText';
import { lookupWordInfo } from './dictionary';
import {
  AI_MODELS,
  CROP_FALLBACK_PREFIX,
  cropPrompt,
  DEFAULT_CROP_FALLBACK_QUESTION,
  DEFAULT_CROP_QUESTION,
  NEEDS_REPLY_SYSTEM_PROMPT,
  OCR_PROMPT,
  suggestionFallbackPrompt,
  suggestionPrompt,
  SYSTEM_PROMPTS,
  VISION_CHAIN,
  type AiModel,
} from './prompts';

// Every AI operation of the page. Each call is one self-contained chain of requests: the back
// end's own picture path where there is one, then the picture models in order, then a text
// model. Answers are cleaned of the models' meta talk; failures leave as errors whose message is
// meant for the user, except an abort, which always leaves unchanged so that callers can ignore
// it.

export interface Suggestion {
  label: string;
  action: string;
  prompt: string;
  /** The address the suggestion is about, when the screen showed one. */
  url?: string;
}

export interface SmartSuggestion {
  primary: Suggestion;
  additional: Suggestion[];
  /** A one-sentence description of the screen, when the model gave one. */
  observed_scene?: string;
}

/** What the operations read of the window in front; any member may be missing. */
export type AiContext = Partial<Pick<ActiveContext, 'process' | 'title' | 'url'>>;

type ChatContent =
  | string
  | [{ type: 'text'; text: string }, { type: 'image_url'; image_url: { url: string } }];

interface ChatMessage {
  role: 'system' | 'user';
  content: ChatContent;
}

interface ChatReply {
  choices?: Array<{ message?: { content?: unknown } }>;
}

const system = (content: string): ChatMessage => ({ role: 'system', content });
const user = (content: string): ChatMessage => ({ role: 'user', content });
const userWithPicture = (text: string, picture: string): ChatMessage => ({
  role: 'user',
  content: [
    { type: 'text', text },
    { type: 'image_url', image_url: { url: picture } },
  ],
});

/** Asks a model once and answers the text of its reply ("" when it has none). */
async function ask(model: AiModel, messages: ChatMessage[], signal?: AbortSignal, wantsJson = false): Promise<string> {
  const request = { model, ...(wantsJson ? { response_format: { type: 'json_object' } } : {}), messages };
  const reply = await apiRequest<ChatReply>('/chat/completions', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(request),
    signal,
  });
  const content = reply?.choices?.[0]?.message?.content;
  return typeof content === 'string' ? content : '';
}

/** The picture as a JPEG data URL small enough for the models. */
async function preparePicture(image: string, largestSide: number, quality: number): Promise<string> {
  const compressed = await compressBase64Image(image, largestSide, quality);
  return compressed.includes(',') ? compressed : `data:image/jpeg;base64,${compressed}`;
}

/** Passes an abort on unchanged; anything else is logged and replaced by words for the user. */
function fail(label: string, error: unknown, signal?: AbortSignal): never {
  if (isAbortError(error, signal)) throw error;
  console.error(label, error);
  throw new Error(describeAiError(error));
}

// ---- Text operations ---------------------------------------------------------------------------

async function textOperation(
  prompt: string,
  userMessage: string,
  fallbackText: string,
  label: string,
  signal?: AbortSignal,
): Promise<string> {
  try {
    const answer = await ask(AI_MODELS.TEXT_FAST, [system(prompt), user(userMessage)], signal);
    return cleanAiOutput(answer || fallbackText);
  } catch (error) {
    fail(label, error, signal);
  }
}

export function summarizeText(text: string, signal?: AbortSignal): Promise<string> {
  return textOperation(
    SYSTEM_PROMPTS.SUMMARIZE,
    `Please provide a concise summary of the following text:\n\n${text}`,
    'Failed to generate summary.',
    'Error summarizing text:',
    signal,
  );
}

export function extractKeyPoints(text: string, signal?: AbortSignal): Promise<string> {
  return textOperation(
    SYSTEM_PROMPTS.KEY_POINTS,
    `Please extract the key points from the following text:\n\n${text}`,
    'Failed to extract key points.',
    'Error extracting key points:',
    signal,
  );
}

export function turnIntoTasks(text: string, signal?: AbortSignal): Promise<string> {
  return textOperation(
    SYSTEM_PROMPTS.TASKS,
    `Please convert the following text into a list of actionable tasks:\n\n${text}`,
    'Failed to generate tasks.',
    'Error generating tasks:',
    signal,
  );
}

export function executeTextAction(text: string, instruction: string, signal?: AbortSignal): Promise<string> {
  return textOperation(
    SYSTEM_PROMPTS.TEXT_ACTION,
    `${instruction}\n\nHere is the original text:\n\n${text}`,
    'Failed to execute text action.',
    'Error executing text action:',
    signal,
  );
}

export function executeReplyAction(receivedText: string, instruction: string, signal?: AbortSignal): Promise<string> {
  return textOperation(
    SYSTEM_PROMPTS.REPLY,
    `${instruction}\n\nHere is the message you received:\n\n${receivedText}`,
    'Failed to generate reply.',
    'Error generating reply:',
    signal,
  );
}

/** Whether a selected text wants a reply. Never fails: any failure, an abort included, answers false. */
export async function checkNeedsReply(text: string, context?: AiContext | null, signal?: AbortSignal): Promise<boolean> {
  try {
    const message = `App: ${context?.process || 'Unknown'}\nTitle: ${context?.title || 'Unknown'}\n\nSelected Text:\n${text}`;
    const answer = await ask(AI_MODELS.TEXT_FAST, [system(NEEDS_REPLY_SYSTEM_PROMPT), user(message)], signal, true);
    const parsed = JSON.parse(answer || '{}') as { needsReply?: unknown } | null;
    return Boolean(parsed?.needsReply);
  } catch (error) {
    console.error('Error checking reply context:', error);
    return false;
  }
}

// ---- Picture operations ------------------------------------------------------------------------

const SMART_ACTION_FALLBACK = 'Failed to execute smart action.';

/** An instruction about a screenshot. */
export async function executeSmartAction(image: string, prompt: string, signal?: AbortSignal): Promise<string> {
  try {
    const picture = await preparePicture(image, 512, 0.55);
    for (const model of VISION_CHAIN) {
      try {
        const answer = await ask(model, [system(SYSTEM_PROMPTS.SMART_ACTION), userWithPicture(prompt, picture)], signal);
        return cleanAiOutput(answer || SMART_ACTION_FALLBACK);
      } catch (error) {
        if (isAbortError(error, signal)) throw error;
        console.warn(`Vision model ${model} failed, trying fallback...`, error);
      }
    }
    console.warn('Vision model endpoints unavailable, executing via fast text model fallback...');
    const answer = await ask(AI_MODELS.TEXT_FAST, [system(SYSTEM_PROMPTS.SMART_ACTION), user(prompt)], signal);
    return cleanAiOutput(answer || SMART_ACTION_FALLBACK);
  } catch (error) {
    fail('Error executing smart action:', error, signal);
  }
}

/** A JSON answer without the code fence that models like to wrap it in. */
function unwrapJsonFence(answer: string): string {
  let text = answer.trim();
  const opening = text.startsWith('```json') ? 7 : text.startsWith('```') ? 3 : 0;
  if (opening > 0) text = text.slice(opening).replace(/^\n/, '').replace(/\n?```$/, '');
  return text.trim();
}

/** A single suggestion becomes the primary one; anything that is not an object is no suggestion. */
function asSmartSuggestion(value: unknown): SmartSuggestion | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  if (record.label && !record.primary) return { primary: record as unknown as Suggestion, additional: [] };
  return record as unknown as SmartSuggestion;
}

/** Action suggestions for a screenshot of the window in front. Never fails except by an abort: null instead. */
export async function generateSmartSuggestion(
  image: string,
  context?: AiContext | null,
  signal?: AbortSignal,
): Promise<SmartSuggestion | null> {
  try {
    const picture = await preparePicture(image, 800, 0.7);
    const title = cleanWindowTitle(context?.title);
    const process = getExeName(context?.process);
    const url = context?.url ?? '';

    try {
      const response = await postPictureRequest(
        BACKEND_PATHS.smartSuggestion,
        { base64Image: picture, context: { title, process, url } },
        signal,
      );
      if (response.ok) {
        const reply = (await response.json()) as Record<string, unknown> | null;
        if (reply && (reply.primary || reply.label)) return asSmartSuggestion(reply);
      }
    } catch (error) {
      if (isAbortError(error, signal)) throw error;
      console.warn('[AI Service] Gemini server endpoint for smart suggestion unavailable, trying fallback...', error);
    }

    const prompt = suggestionPrompt({ process: process || 'Unknown', title: title || 'Unknown', url: url || 'N/A' });
    for (const model of VISION_CHAIN) {
      let answer: string;
      try {
        answer = await ask(model, [userWithPicture(prompt, picture)], signal, true);
      } catch (error) {
        if (isAbortError(error, signal)) throw error;
        console.warn(`Vision model ${model} failed for smart suggestion, trying fallback...`, error);
        continue;
      }
      if (!answer.trim()) continue;
      try {
        return asSmartSuggestion(JSON.parse(unwrapJsonFence(answer)));
      } catch (error) {
        console.error('Failed to parse smart suggestion JSON', error);
      }
    }

    console.warn('Vision models unavailable for smart suggestion, using grounded text model fallback...');
    const name = title || process || 'Current Page';
    const fallbackPrompt = suggestionFallbackPrompt({
      process: process || 'Web Browser',
      title: title || 'Current Page',
      url: url || 'N/A',
      name,
    });
    const answer = await ask(AI_MODELS.TEXT_FAST, [user(fallbackPrompt)], signal, true);
    if (!answer.trim()) return null;
    return asSmartSuggestion(JSON.parse(unwrapJsonFence(answer)));
  } catch (error) {
    if (isAbortError(error, signal)) throw error;
    console.error('Error generating smart suggestion:', error);
    return null;
  }
}

/** The cropped area as crop and ask sends it; a panel can start this as it opens, before the question. */
export function prepareCroppedArea(image: string): Promise<string> {
  return preparePicture(image, 720, 0.75);
}

/**
 * A question about a cropped area of the screen; without a question the area is explained.
 * `prepared` is `prepareCroppedArea(image)` when the caller has started it already.
 */
export async function analyzeCroppedArea(
  image: string,
  question?: string,
  signal?: AbortSignal,
  prepared?: Promise<string>,
): Promise<string> {
  try {
    const picture = await (prepared ?? prepareCroppedArea(image));

    try {
      const response = await postPictureRequest(
        BACKEND_PATHS.cropAsk,
        { base64CroppedImage: picture, userQuestion: question || undefined },
        signal,
      );
      if (response.ok) {
        const reply = (await response.json()) as { answer?: unknown } | null;
        if (typeof reply?.answer === 'string' && reply.answer !== '') return cleanAiOutput(reply.answer);
      }
    } catch (error) {
      if (isAbortError(error, signal)) throw error;
      console.warn('[AI Service] Gemini server endpoint for crop-ask unavailable, trying fallback...', error);
    }

    const prompt = cropPrompt(question || DEFAULT_CROP_QUESTION);
    for (const model of VISION_CHAIN) {
      try {
        const answer = await ask(model, [system(SYSTEM_PROMPTS.SMART_ACTION), userWithPicture(prompt, picture)], signal);
        if (answer.trim()) return cleanAiOutput(answer);
      } catch (error) {
        if (isAbortError(error, signal)) throw error;
        console.warn(`Vision model ${model} failed for cropped area analysis, trying fallback...`, error);
      }
    }

    console.warn('Vision model endpoints offline for cropped area analysis, executing via text model fallback...');
    const answer = await ask(
      AI_MODELS.TEXT_VERSATILE,
      [system(SYSTEM_PROMPTS.SMART_ACTION), user(`${CROP_FALLBACK_PREFIX}${question || DEFAULT_CROP_FALLBACK_QUESTION}`)],
      signal,
    );
    if (answer.trim()) return cleanAiOutput(answer);
    throw new Error('Unable to analyze cropped selection at this time. Please try again.');
  } catch (error) {
    fail('Error analyzing cropped area:', error, signal);
  }
}

/** The text in a picture. There is no text-model fall-back: without a picture model there is no text. */
export async function extractTextFromImage(image: string, signal?: AbortSignal): Promise<string> {
  try {
    const picture = await preparePicture(image, 800, 0.75);
    let lastFailure: unknown;
    for (const model of VISION_CHAIN) {
      try {
        const answer = await ask(model, [userWithPicture(OCR_PROMPT, picture)], signal);
        return cleanAiOutput(answer || 'Failed to extract text.');
      } catch (error) {
        if (isAbortError(error, signal)) throw error;
        console.warn(`Vision model ${model} failed for OCR, trying fallback...`, error);
        lastFailure = error;
      }
    }
    throw lastFailure;
  } catch (error) {
    fail('Error extracting text from image:', error, signal);
  }
}

// ---- Transcription -----------------------------------------------------------------------------

/** The transcript of a recording (Base64 of a WAV file); "" when only a filler phrase came back. */
export async function transcribeAudio(base64Wav: string, signal?: AbortSignal): Promise<string> {
  try {
    const reply = await postTranscription(base64Wav, signal);
    return dropFillerTranscript(typeof reply?.text === 'string' ? reply.text : '');
  } catch (error) {
    fail('Error transcribing audio:', error, signal);
  }
}

/** The operations as one object, for parts that load the module on demand. */
export const aiService = {
  summarizeText,
  extractKeyPoints,
  turnIntoTasks,
  executeTextAction,
  executeReplyAction,
  checkNeedsReply,
  executeSmartAction,
  generateSmartSuggestion,
  analyzeCroppedArea,
  extractTextFromImage,
  transcribeAudio,
  lookupWordInfo,
};

export { cleanAiOutput, describeAiError, lookupWordInfo };
export type { WordInfo, WordSense } from './dictionary';
