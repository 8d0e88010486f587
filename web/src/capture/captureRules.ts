import type { ActiveContext } from '../bridge';
import type { ContextBinding } from '../foundation/types';

// The rules of smart capture that depend on nothing but their inputs: where the menu and the notes
// go, what a capture is bound to, what the Smart Writer offers, and how the AI's suggestions
// become menu items.

/** The action ids the menu hands to the flow. */
export const SmartCaptureAction = {
  QUICK_NOTE: 'quick_note',
  SCREENSHOT: 'screenshot',
  OCR: 'ocr',
  CROP_ASK: 'crop_ask',
  CAPTURE_TEXT: 'capture_text',
  SMART_WRITE: 'smart_write',
  REPLY_ASSISTANT: 'reply_assistant',
  SUMMARIZE: 'summarize',
  EXTRACT_POINTS: 'extract_points',
  TURN_TASK: 'turn_task',
  SAVE_NOTE: 'save_note',
  CAPTURE_QUOTE: 'capture_quote',
  SMART_CODE: 'smart_code',
  SMART_TERMINAL: 'smart_terminal',
  SMART_YOUTUBE: 'smart_youtube',
} as const;

export interface SuggestedBindings {
  domain?: string;
  url?: string;
}

export interface CaptureBinding {
  binding: ContextBinding;
  suggestedBindings?: SuggestedBindings;
}

/** Used to fit notes when the setting lacks a width or a height. */
export const FALLBACK_NOTE_SIZE = { width: 400, height: 300 };

/** What a capture is bound to: the page's site, else the application, else the desktop. */
export function deriveCaptureBinding(context: ActiveContext | null, url?: string): CaptureBinding {
  if (!context) return { binding: { type: 'none', identifier: '' } };
  const address = url || context.url;
  if (address) {
    try {
      const parsed = new URL(address.startsWith('http') ? address : `https://${address}`);
      return {
        binding: { type: 'domain', identifier: parsed.hostname },
        suggestedBindings: { domain: parsed.hostname, url: address },
      };
    } catch {
      return { binding: { type: 'window', identifier: context.title } };
    }
  }
  if (!isDesktop(context)) return { binding: { type: 'process', identifier: context.process } };
  return { binding: { type: 'desktop', identifier: '' } };
}

/** The desktop shell, which is never given the focus back and binds to the desktop. */
export function isDesktop(context: Pick<ActiveContext, 'process'>): boolean {
  return context.process.toLowerCase() === 'explorer.exe';
}

/** The top-left corner that keeps a note of that size on the page. */
export function fitNote(
  x: number,
  y: number,
  size: { width?: number; height?: number } | undefined,
  view: { width: number; height: number },
): { x: number; y: number } {
  const width = size?.width || FALLBACK_NOTE_SIZE.width;
  const height = size?.height || FALLBACK_NOTE_SIZE.height;
  return { x: Math.max(0, Math.min(x, view.width - width)), y: Math.max(0, Math.min(y, view.height - height)) };
}

/** The menu's top-centre, which keeps a menu of 320 × 400 on the page. */
export function placeMenu(x: number, y: number, view: { width: number; height: number }): { left: number; top: number } {
  return { left: Math.max(160, Math.min(x, view.width - 160)), top: Math.max(20, Math.min(y - 20, view.height - 400)) };
}

/** The Markdown of a note made from the text without AI work. */
export function plainNoteMarkdown(action: string, text: string, windowTitle: string): string {
  switch (action) {
    case SmartCaptureAction.SAVE_NOTE:
    case SmartCaptureAction.CAPTURE_TEXT:
      return text;
    case SmartCaptureAction.CAPTURE_QUOTE:
      return `> "${text}"`;
    case SmartCaptureAction.SMART_CODE:
      return `**Code Snippet:**\n\n\`\`\`\n${text}\n\`\`\``;
    case SmartCaptureAction.SMART_TERMINAL:
      return `**Command:**\n\n\`\`\`bash\n${text}\n\`\`\``;
    case SmartCaptureAction.SMART_YOUTUBE:
      return `**Video:** ${windowTitle || 'YouTube Video'}\n\n`;
    default:
      return text;
  }
}

/** Whether the action asks the AI, given the text, the instruction and the picture it would use. */
export function isAiWork(action: string, text: string, prompt?: string, picture?: string): boolean {
  if (action === SmartCaptureAction.SMART_WRITE) return Boolean(text.trim() && prompt);
  if (prompt && picture) return true;
  return (
    action === SmartCaptureAction.SUMMARIZE ||
    action === SmartCaptureAction.EXTRACT_POINTS ||
    action === SmartCaptureAction.TURN_TASK
  );
}

/** The prompt of a tone choice, read back by the flow. */
export function tonePrompt(tone: string, length: string, actionId: string | null | undefined): string {
  return JSON.stringify({ tone, length, actionId: actionId || 'rewrite' });
}

const LENGTH_INSTRUCTIONS: Record<string, string> = {
  short: 'The output must be concise, short, and to the point (around 1-2 standard, compact sentences).',
  medium: 'The output must be of medium length (around 1-2 balanced, standard paragraphs).',
};
const LONG_INSTRUCTION = 'The output must be highly detailed, complete, comprehensive, and substantially long.';

/** What the reply writer asks of the AI: a reply to the text for "draft_reply", else a rewrite of it. */
export function replyInstruction(tone: string, length: string, actionId: string): string {
  const lengthRule = LENGTH_INSTRUCTIONS[length] ?? LONG_INSTRUCTION;
  if (actionId !== 'draft_reply') return `Rewrite the following text perfectly using a ${tone} tone. ${lengthRule}`;
  return [
    "Write a reply to the message below, from the recipient's perspective.",
    '',
    'Rules:',
    '- Write in first person, as the recipient directly addressing the sender.',
    "- Respond directly to the message's content, questions, or requests.",
    '- Do NOT rewrite, paraphrase, summarize, or echo the message below.',
    `- Use a ${tone} tone. ${lengthRule}`,
  ].join('\n');
}

export type IconName =
  | 'code'
  | 'terminal'
  | 'speech'
  | 'document'
  | 'task'
  | 'checklist'
  | 'table'
  | 'chart'
  | 'bulb'
  | 'languages'
  | 'sparkles'
  | 'quote'
  | 'book'
  | 'scan'
  | 'pen'
  | 'check'
  | 'lines';

const SUGGESTION_ICONS: Array<[string[], IconName]> = [
  [['code', 'script', 'dev'], 'code'],
  [['terminal', 'command', 'cli', 'log'], 'terminal'],
  [['reply', 'email', 'chat', 'message'], 'speech'],
  [['summarize', 'overview', 'takeaway'], 'document'],
  [['task', 'todo', 'action item'], 'task'],
  [['point', 'bullet', 'list'], 'checklist'],
  [['table', 'data', 'metric', 'excel', 'sheet'], 'table'],
  [['chart', 'trend', 'financial', 'analytic'], 'chart'],
  [['explain', 'debug', 'understand', 'help'], 'bulb'],
  [['translate', 'language'], 'languages'],
  [['youtube', 'video', 'play'], 'sparkles'],
  [['quote', 'excerpt'], 'quote'],
  [['study', 'flashcard', 'learn', 'concept'], 'book'],
  [['extract', 'ocr', 'scan'], 'scan'],
];

/** The icon of an AI suggestion: the first row with a word anywhere in its action and label. */
export function pickSuggestionIcon(action: string | undefined, label: string): IconName {
  const haystack = `${action ?? ''} ${label}`.toLowerCase();
  for (const [words, icon] of SUGGESTION_ICONS) if (words.some((word) => haystack.includes(word))) return icon;
  return 'sparkles';
}

export interface MenuItem {
  id: string;
  label: string;
  icon: IconName;
  prompt?: string;
  hasTones?: boolean;
  url?: string;
}

const CODE_PROCESSES = ['code', 'cursor', 'webstorm', 'idea', 'pycharm', 'rider', 'xcode'];
const CODE_WORDS = ['function', 'const', 'let', 'var', 'class', 'import', 'def', 'return', '{', '}'];
const CHAT_APPS = ['slack', 'discord', 'teams', 'whatsapp', 'telegram', 'outlook', 'gmail'];

export type WriterCase = 'code' | 'chat' | 'other';

export function writerCase(context: Pick<ActiveContext, 'process' | 'title'> | null, text: string): WriterCase {
  const process = (context?.process ?? '').toLowerCase();
  const title = (context?.title ?? '').toLowerCase();
  if (CODE_PROCESSES.some((name) => process.includes(name)) || CODE_WORDS.some((word) => text.includes(word))) {
    return 'code';
  }
  if (CHAT_APPS.some((name) => process.includes(name) || title.includes(name))) return 'chat';
  return 'other';
}

const DRAFT_REPLY: MenuItem = { id: 'draft_reply', label: 'Draft Reply', icon: 'speech', hasTones: true };

const WRITER_ITEMS: Record<WriterCase, MenuItem[]> = {
  code: [
    { id: 'explain_code', label: 'Explain Code', icon: 'bulb', prompt: 'Explain what this code snippet does, line by line, cleanly in Markdown.' },
    { id: 'refactor_code', label: 'Refactor Snippet', icon: 'code', prompt: 'Refactor and optimize this code snippet for readability, safety, and performance.' },
    { id: 'fix_syntax', label: 'Fix Syntax & Bugs', icon: 'check', prompt: 'Identify any syntax errors or bugs in this code snippet and provide the corrected code.' },
    { id: 'add_types', label: 'Add Types & JSDoc', icon: 'pen', prompt: 'Add strict type definitions and clean comments to this code.' },
  ],
  chat: [
    DRAFT_REPLY,
    { id: 'rewrite', label: 'Rewrite Message', icon: 'pen', hasTones: true },
    { id: 'fix_grammar', label: 'Fix Grammar', icon: 'check', prompt: 'Fix all spelling and grammar issues in the following message.' },
    { id: 'make_shorter', label: 'Make Concise', icon: 'lines', prompt: 'Condense this message so it is direct and quick to read.' },
  ],
  other: [
    { id: 'rewrite', label: 'Rewrite', icon: 'pen', hasTones: true },
    { id: 'fix_grammar', label: 'Fix Grammar', icon: 'check', prompt: 'Fix all spelling and grammar issues in the following text, keeping the original meaning intact.' },
    { id: 'make_shorter', label: 'Shorter', icon: 'lines', prompt: 'Condense the following text to make it shorter and more concise.' },
    { id: 'make_longer', label: 'Longer', icon: 'lines', prompt: 'Expand the following text to make it substantially longer and more detailed.' },
  ],
};

/** The Smart Writer's items for the text; a text that wants a reply puts "Draft Reply" first. */
export function getSmartWriterActions(
  context: Pick<ActiveContext, 'process' | 'title'> | null,
  text: string,
  needsReply: boolean | null,
): MenuItem[] {
  const items = WRITER_ITEMS[writerCase(context, text)];
  if (needsReply !== true) return items;
  const draft = items.find((item) => item.id === 'draft_reply') ?? DRAFT_REPLY;
  return [draft, ...items.filter((item) => item.id !== 'draft_reply')];
}

interface RawSuggestion {
  label?: unknown;
  action?: unknown;
  prompt?: unknown;
  url?: unknown;
}

const BUILT_IN_LABELS = new Set(['quick note', 'capture area', 'extract text (ocr)', 'ai suggestions', 'save selected text']);

function toItem(suggestion: RawSuggestion, fallbackId: string): MenuItem | null {
  if (typeof suggestion.label !== 'string' || !suggestion.label) return null;
  const action = typeof suggestion.action === 'string' && suggestion.action ? suggestion.action : undefined;
  return {
    id: action ?? fallbackId,
    label: suggestion.label,
    icon: pickSuggestionIcon(action, suggestion.label),
    prompt: typeof suggestion.prompt === 'string' ? suggestion.prompt : undefined,
    url: typeof suggestion.url === 'string' && suggestion.url ? suggestion.url : undefined,
  };
}

/**
 * The menu's suggestion list from the AI's answer: the primary first, then each other one under a
 * label not yet listed, without the menu's own built-in items. The answer is read defensively: it
 * comes from a model.
 */
export function buildSuggestionItems(answer: { primary?: unknown; additional?: unknown } | null): MenuItem[] {
  if (!answer) return [];
  const items: MenuItem[] = [];
  const seen = new Set<string>();
  const add = (item: MenuItem | null) => {
    if (!item || seen.has(item.label.toLowerCase())) return;
    seen.add(item.label.toLowerCase());
    items.push(item);
  };
  if (answer.primary && typeof answer.primary === 'object') add(toItem(answer.primary as RawSuggestion, 'smart_primary'));
  if (Array.isArray(answer.additional)) {
    for (const extra of answer.additional) {
      if (extra && typeof extra === 'object') add(toItem(extra as RawSuggestion, 'smart_add'));
    }
  }
  return items.filter((item) => !BUILT_IN_LABELS.has(item.label.toLowerCase()));
}
