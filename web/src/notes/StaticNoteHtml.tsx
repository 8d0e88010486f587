import { useLayoutEffect, useRef } from 'react';
import { cn } from '../foundation/utils';

/**
 * A note's stored HTML shown as it is (the caller has made it safe), with the note-HTML styles.
 * A to-do item's check box here is a picture of the stored one: it is named by its item's text,
 * as the editor names it, and cannot be ticked, since nothing here would store the tick.
 */
export function StaticNoteHtml({ html, className }: { html: string; className?: string }) {
  const holder = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    for (const box of holder.current?.querySelectorAll<HTMLInputElement>('li[data-type="taskItem"] input[type="checkbox"]') ?? []) {
      const item = box.closest('li');
      box.setAttribute('aria-label', `Task item checkbox for ${item?.textContent?.trim() || 'empty task item'}`);
      box.disabled = true;
    }
  }, [html]);
  return <div ref={holder} className={cn('note-html', className)} dangerouslySetInnerHTML={{ __html: html }} />;
}
