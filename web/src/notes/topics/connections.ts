import { apiRequest } from '../../foundation/api/apiClient';
import { isAbortError } from '../../foundation/api/latestRequest';
import { AI_MODELS } from '../../foundation/ai/prompts';
import type { NoteRecord } from '../../foundation/types';

/** Which notes the AI found related, as the model answers it and the storage keeps it. */
export interface NoteConnection {
  noteId: string;
  relatedNoteIds: string[];
  topicName?: string;
}

/** What the model reads of one note. */
export interface NoteDigest {
  id: string;
  title: string;
  content: string;
  context: string;
}

const DIGEST_TEXT_LENGTH = 150;
const MIN_TEXT_LENGTH = 20;
const MIN_NOTES = 3;

/** Every run from "<" to the next ">" removed: the model reads the words, not the markup. */
export const stripTags = (html: string | undefined | null): string => (html ?? '').replace(/<[^>]*>/g, '');

function isEligible(note: NoteRecord): boolean {
  return !note.archived && !!note.content && stripTags(note.content).trim().length > MIN_TEXT_LENGTH;
}

/** The digests of the notes worth analysing, in store order. */
export function connectionDigests(notes: readonly NoteRecord[]): NoteDigest[] {
  return notes.filter(isEligible).map((note) => ({
    id: note.id,
    title: note.title || 'Untitled',
    content: stripTags(note.content).slice(0, DIGEST_TEXT_LENGTH),
    context: note.contextBinding?.identifier || 'unbound',
  }));
}

export function connectionsPrompt(digests: readonly NoteDigest[]): string {
  return `You are Pivra's connection intelligence. Analyze these notes and find semantic relationships between them — notes that discuss the same topic, project, bug, concept, or subject matter.

Notes:
${JSON.stringify(digests, null, 2)}

Answer with a JSON object containing a property "connections": an array of objects, each with:
- "noteId": the id of the note
- "relatedNoteIds": the ids of the notes semantically related to it
- "topicName": a short, punchy name of 2 to 4 words for the connection (e.g. "Frontend Refactoring", "Marketing Launch", "Trip Planning"), without prefixes such as "Topic:"

Rules:
- Only include genuine connections: the same topic, the same project, the same concept.
- Do not connect notes just because they are in the same application.
- Leave a note without real connections out entirely.

Return only valid JSON, nothing else. Example:
{"connections": [{"noteId": "note-1", "relatedNoteIds": ["note-2", "note-3"], "topicName": "Frontend Refactoring"}, {"noteId": "note-2", "relatedNoteIds": ["note-1"], "topicName": "Frontend Refactoring"}]}`;
}

/** The answer's text without a fence of three backticks around it. */
export function stripFence(text: string): string {
  if (!text.startsWith('```')) return text;
  return text
    .replace(/^```(?:json)?\n?/, '')
    .replace(/\n?```$/, '')
    .trim();
}

interface ChatReply {
  choices?: Array<{ message?: { content?: unknown } }>;
}

export interface ConnectionsAnswer {
  connections: NoteConnection[];
  /** Whether the model answered (or nothing needed asking); false when the request or its answer failed. */
  answered: boolean;
}

/** The analysis with whether it was answered, which tells a failure from an empty answer. */
export async function requestNoteConnections(notes: readonly NoteRecord[], signal?: AbortSignal): Promise<ConnectionsAnswer> {
  const digests = connectionDigests(notes);
  if (digests.length < MIN_NOTES) return { connections: [], answered: true };
  try {
    const reply = await apiRequest<ChatReply>('/chat/completions', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        model: AI_MODELS.TEXT_FAST,
        response_format: { type: 'json_object' },
        messages: [{ role: 'user', content: connectionsPrompt(digests) }],
      }),
      signal,
    });
    const content = reply?.choices?.[0]?.message?.content;
    const text = typeof content === 'string' ? content.trim() : '';
    if (!text) return { connections: [], answered: true };
    const parsed: unknown = JSON.parse(stripFence(text));
    const connections = (parsed as { connections?: unknown } | null)?.connections;
    return { connections: Array.isArray(connections) ? (connections as NoteConnection[]) : [], answered: true };
  } catch (error) {
    if (isAbortError(error, signal)) throw error;
    console.error('Failed to parse smart connections', error);
    return { connections: [], answered: false };
  }
}

/** Which notes are related, as the model sees it; rejects only when aborted. */
export async function findNoteConnections(notes: readonly NoteRecord[], signal?: AbortSignal): Promise<NoteConnection[]> {
  return (await requestNoteConnections(notes, signal)).connections;
}
