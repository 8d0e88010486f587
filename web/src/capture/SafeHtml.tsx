import { useMemo } from 'react';
import { sanitizeNoteHtml } from '../foundation/html';

/**
 * The one place where the capture and dictionary views put HTML into the page: whatever it is
 * given passes the notes' sanitizer first, so AI answers and recognised text cannot run.
 */
export function SafeHtml({ html, className }: { html: string; className?: string }) {
  const safe = useMemo(() => sanitizeNoteHtml(html), [html]);
  return <div className={className} dangerouslySetInnerHTML={{ __html: safe }} />;
}
