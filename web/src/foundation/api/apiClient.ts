import { currentIdentity } from '../identity';
import { requireApiBase } from './apiBase';

// The page's one way to the product's HTTP back end: JSON over HTTPS, with the signed-in user's
// identity token as a bearer token. Nothing is kept between requests: no cache, no queue, no
// retry, no time-out of its own; callers that want a limit pass an abort signal, and an abort
// fails the call with the fetch's own abort error.

export const BACKEND_PATHS = {
  chat: '/chat',
  transcribe: '/transcribe',
  smartSuggestion: '/ai/smart-suggestion',
  cropAsk: '/ai/crop-ask',
  /** Followed by the URL-encoded word. */
  dictionary: '/dictionary/',
} as const;

export const TRANSCRIPTION_MODEL = 'whisper-large-v3-turbo';
export const TRANSCRIPTION_PROMPT =
  'Transcribe this audio exactly as spoken. Do not add any extra commentary or markdown formatting.';

const TOKEN_WARNING = '[AI Client] Could not fetch user auth token:';
const TRANSCRIPTION_TOKEN_WARNING = '[AI Client] Could not fetch user auth token for transcription:';

/** A reply outside the 200 range; the message is the reply's body text, exactly. */
export class BackendError extends Error {
  constructor(
    message: string,
    readonly status: number,
  ) {
    super(message);
    this.name = 'BackendError';
  }
}

/** The signed-in user's identity token, or null; a token that cannot be had is not a failure. */
async function identityToken(warning: string): Promise<string | null> {
  const identity = currentIdentity();
  if (!identity) return null;
  try {
    return await identity.getIdToken();
  } catch (error) {
    console.warn(warning, error);
    return null;
  }
}

function withAuthorization(headers: HeadersInit | undefined, token: string | null): Headers {
  const result = new Headers(headers);
  if (token) result.set('Authorization', `Bearer ${token}`);
  return result;
}

/** The chat-completion and transcription paths of the common client form, as the back end names them. */
function mapPath(path: string): string {
  if (path.includes('/chat/completions')) return BACKEND_PATHS.chat;
  if (path.includes('/audio/transcriptions')) return BACKEND_PATHS.transcribe;
  return path;
}

async function readJsonReply<T>(response: Response): Promise<T> {
  if (!response.ok) throw new BackendError(await response.text(), response.status);
  return (await response.json()) as T;
}

/**
 * Sends a request to the back end and answers its parsed JSON reply. Callers that send JSON set
 * "Content-Type" themselves; only the authorization header is added here.
 */
export async function apiRequest<T = unknown>(path: string, options: RequestInit = {}): Promise<T> {
  const base = requireApiBase();
  const token = await identityToken(TOKEN_WARNING);
  const response = await fetch(`${base}${mapPath(path)}`, {
    ...options,
    headers: withAuthorization(options.headers, token),
  });
  return readJsonReply<T>(response);
}

export interface TranscriptionReply {
  text?: string;
}

/** Sends a whole recording (Base64 of a WAV file) for transcription. */
export async function postTranscription(base64Audio: string, signal?: AbortSignal): Promise<TranscriptionReply> {
  const base = requireApiBase();
  const token = await identityToken(TRANSCRIPTION_TOKEN_WARNING);
  const response = await fetch(`${base}${BACKEND_PATHS.transcribe}`, {
    method: 'POST',
    headers: withAuthorization({ 'Content-Type': 'application/json' }, token),
    body: JSON.stringify({
      base64Audio,
      model: TRANSCRIPTION_MODEL,
      // A JSON string, not a number: the back end passes it on as it is.
      temperature: '0.0',
      prompt: TRANSCRIPTION_PROMPT,
    }),
    signal,
  });
  return readJsonReply<TranscriptionReply>(response);
}

/**
 * Posts a screenshot request to one of the back end's picture paths and answers the raw reply,
 * whose status the caller judges. The identity token goes along here too: these requests carry
 * the user's screen, and an unauthenticated path would be an open door to the paid models.
 */
export async function postPictureRequest(
  path: typeof BACKEND_PATHS.smartSuggestion | typeof BACKEND_PATHS.cropAsk,
  body: Record<string, unknown>,
  signal?: AbortSignal,
): Promise<Response> {
  const base = requireApiBase();
  const token = await identityToken(TOKEN_WARNING);
  return fetch(`${base}${path}`, {
    method: 'POST',
    headers: withAuthorization({ 'Content-Type': 'application/json' }, token),
    body: JSON.stringify(body),
    signal,
  });
}
