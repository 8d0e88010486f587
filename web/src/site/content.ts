// The site's words that more than the page shows: the build puts the title, the descriptions, the
// questions and the core features into the page's head, its structured data and its no-script
// block, so they are written once, here. Plain data: the build configuration imports this file.

export const SITE_NAME = 'Pivra Desktop';
export const SITE_ALTERNATE_NAME = 'Pivra';

export const SITE_TITLE = 'Pivra Desktop | AI productivity layer for Linux';

export const SITE_DESCRIPTION =
  'Pivra Desktop is an AI layer over your whole desktop: sticky notes that follow your apps, screen capture you can ask about, voice dictation into any text field and instant explanations, without switching windows.';

export const SITE_KEYWORDS = [
  'AI productivity',
  'desktop overlay',
  'sticky notes',
  'screen capture',
  'voice dictation',
  'AI assistant',
  'Linux',
  'deep work',
];

/** The platform this build is for, as the site names it. */
export const PLATFORM_REQUIREMENT = 'Requires Linux with X11';
export const PLATFORM_COMING = 'macOS coming soon';
export const OPERATING_SYSTEM = 'Linux (X11)';

export const APPLICATION_CATEGORY = 'BusinessApplication';

/** Where the current installer is downloaded, on the site itself. */
export const DOWNLOAD_PATH = '/api/download';

export const ICON_PATH = '/app-icon.png';
export const ICON_ALT = 'Pivra Desktop logo';

export interface Question {
  question: string;
  answer: string;
}

export const FAQ: Question[] = [
  {
    question: 'Does Pivra record my screen all the time?',
    answer:
      'No. Pivra only looks at your screen when you ask it to, with a capture or a question. It notes which app is in front so your notes can follow it, and that never leaves your computer.',
  },
  {
    question: 'Where are my notes stored?',
    answer:
      'On your computer first. When you sign in, a copy is kept in your account so you can restore it and use it on your other devices.',
  },
  {
    question: 'Which systems does Pivra run on?',
    answer: `Pivra runs on Linux desktops with X11. A macOS version is in the works.`,
  },
  {
    question: 'Is my data used to train AI models?',
    answer:
      'No. What you send to an AI feature is used to answer that request and nothing else. It is never used for training.',
  },
];

/** The core features, for readers without scripts. */
export const CORE_FEATURES = [
  'Sticky notes that follow the app you are working in',
  'Screen capture with text recognition and questions about what you see',
  'Voice dictation into any text field',
  'Instant explanations of any word or passage',
  'Smart reply suggestions for the conversation in front of you',
  'Local-first storage with an optional copy in your account',
];
