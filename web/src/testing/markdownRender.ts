import MarkdownIt from 'markdown-it';
import { MARKDOWN_OPTIONS } from '../foundation/html';

/**
 * The renderer `markdownToNoteHtml` uses, without the sanitiser after it: for the benchmark that
 * times the two apart. Its output is not safe to show.
 */
export function markdownRenderer(): { render(text: string): string } {
  return new MarkdownIt(MARKDOWN_OPTIONS);
}
