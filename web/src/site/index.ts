// What the site offers the rest of the page: its legal pages, in a chunk of their own that loads
// when one is first shown.

export type { LegalPageProps } from './TermsOfService';

export const loadLegalPages = () => import('./TermsOfService');
