// What the models and the back end send is tidied here before the user sees it: answers lose the
// model's meta talk, failures become sentences, and transcripts lose the phrases that speech
// models invent for silence.

const THINK_BLOCK = /<think>[\s\S]*?<\/think>/gi;
const WHOLE_FENCE = /^```(?:markdown|text)?\n([\s\S]*)\n```$/i;
const META_OPENINGS = [
  'The user wants',
  'The user is asking',
  'I need to focus on',
  'Looking at the image',
  'Based on the provided image',
  'Based on the screenshot',
  'Analyzing the image',
  'The image shows',
  'I can see that the user',
];
const HEADER_LINE = /^(?:Here is the summary|Here are the key points|Here is the analysis|Analysis:)\n+/i;

/** An answer without reasoning blocks, a wrapping fence, a paragraph of meta talk or a header line. */
export function cleanAiOutput(answer: string | null | undefined): string {
  if (!answer) return '';
  let text = answer.trim().replace(THINK_BLOCK, '').trim();

  const fenced = WHOLE_FENCE.exec(text);
  if (fenced) text = fenced[1].trim();

  const lower = text.toLowerCase();
  if (META_OPENINGS.some((opening) => lower.startsWith(opening.toLowerCase()))) {
    // Only a whole paragraph of meta talk goes; without an empty line the answer stays as it is.
    const paragraphEnd = text.indexOf('\n\n');
    if (paragraphEnd !== -1) text = text.slice(paragraphEnd + 2).trim();
  }

  return text.replace(HEADER_LINE, '').trim();
}

const DECOMMISSIONED = 'The AI Vision model endpoint is temporarily unavailable. Falling back to text analysis...';
const QUOTA = 'API daily quota exceeded. Please try again later.';
const RATE_LIMIT = "You're making requests too quickly. Please wait a moment and try again.";
const MODEL_UPDATED = 'The requested AI model was updated. Please try again.';

function messageOf(error: unknown): string {
  const message = typeof error === 'object' && error !== null ? (error as { message?: unknown }).message : undefined;
  return typeof message === 'string' && message !== '' ? message : String(error);
}

function hasErrorKey(value: unknown): value is { error: unknown } {
  return typeof value === 'object' && value !== null && 'error' in value;
}

/** The words shown to the user for any failure of an AI request. */
export function describeAiError(error: unknown): string {
  const message = messageOf(error);
  if (message.includes('decommissioned') || message.includes('no longer supported')) return DECOMMISSIONED;
  if (message.includes('quota') || message.includes('exhausted')) return QUOTA;
  if (message.includes('429') || message.includes('rate-limits') || message.includes('Rate limit')) return RATE_LIMIT;

  // A failed reply's message is its body, usually a JSON object with an `error`.
  let details: unknown = error;
  if (!hasErrorKey(details)) {
    try {
      details = JSON.parse(message);
    } catch {
      return message;
    }
  }
  if (!hasErrorKey(details) || details.error === undefined) return message;

  const inner = details.error;
  if (typeof inner === 'string') return inner;
  const innerMessage = typeof inner === 'object' && inner !== null ? (inner as { message?: unknown }).message : undefined;
  if (innerMessage) {
    const text = String(innerMessage);
    return text.includes('decommissioned') ? MODEL_UPDATED : text;
  }
  return JSON.stringify(inner);
}

// Speech models fill silence with phrases learnt from subtitled videos.
const FILLER_KEYS = new Set([
  'thankyou',
  'thankyouforwatching',
  'thanksforwatching',
  'thankyouforwatchingthisvideo',
  'thisaudioisnotintendedtobeusedforentertainmentpurposesonly',
  'amaraorg',
  'subtitlesbyamaraorg',
  'you',
  'bye',
]);
const FILLER_FRAGMENTS = ['ご視聴ありがとう', '字幕', '请不吝点赞订阅', '请不吝', '感谢观看', '感谢您的观看', '시청해주셔서감사합니다'];
const IGNORED_IN_KEY = /[\s.,!?'"\u3002\u3001\uFF01\uFF1F\u300C\u300D\u300E\u300F\uFF08\uFF09\u00B7]/g;

/** The transcript, or "" when all that came back is a phrase the model invents for silence. */
export function dropFillerTranscript(text: string): string {
  const key = text.trim().toLowerCase().replace(IGNORED_IN_KEY, '');
  if (FILLER_KEYS.has(key) || FILLER_FRAGMENTS.some((fragment) => key.includes(fragment))) return '';
  return text;
}
