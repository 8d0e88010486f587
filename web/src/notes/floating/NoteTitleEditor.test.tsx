import { render, waitFor } from '@testing-library/react';
import { Editor, type Extensions } from '@tiptap/core';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { buildExtensions } from '../editor/RichNoteEditor';
import { NoteTitleEditor, titleExtensions } from './NoteTitleEditor';

beforeAll(() => {
  const rect = () => ({ x: 0, y: 0, top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0, toJSON: () => ({}) });
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = rect as () => DOMRect;
  document.elementFromPoint = () => null;
});

const html = (content: string, extensions: Extensions = titleExtensions()) => {
  const editor = new Editor({ extensions, content });
  const out = editor.getHTML();
  editor.destroy();
  return out;
};

describe('NoteTitleEditor', () => {
  it.each([
    ['<p><strong>Plan</strong> <em>B</em></p>', '<p><strong>Plan</strong> <em>B</em></p>'],
    ['<h1>Heading</h1><ul><li><p>item</p></li></ul>', '<p>Heading</p>'],
    ['<div data-icon-name="Rocket"></div><p>Launch</p>', '<div data-icon-name="Rocket"></div><p>Launch</p>'],
    ['<div data-icon-name=""></div><p>x</p>', '<div data-icon-name="Star"></div><p>x</p>'],
  ])('keeps one line of inline formatting and the icon block: %s', (input, output) => {
    expect(html(input)).toBe(output);
  });

  // A stored or pasted title is HTML from anywhere (another device, a cloud copy): its links keep
  // exactly the kinds of address the body's links keep.
  it.each([
    ['https://example.com/a', true],
    ['http://example.com', true],
    ['HTTPS://EXAMPLE.COM', true],
    ['mailto:a@example.com', true],
    ['tel:+15551234', true],
    ['javascript:alert(1)', false],
    [' javascript:alert(1)', false],
    ['data:text/html,<script>alert(1)</script>', false],
    ['file:///etc/passwd', false],
    ['ftp://example.com/f', false],
    ['pivra://auth?id_token=x', false],
    ['example.com', false],
  ])('a link to %s is kept: %s, in the title as in the body', (href, kept) => {
    const input = `<p><a href="${href}">link</a></p>`;
    const linkOf = (output: string) => new DOMParser().parseFromString(output, 'text/html').querySelector('a')?.getAttribute('href') ?? null;
    const title = linkOf(html(input));
    const body = linkOf(html(input, buildExtensions({ current: null })));
    expect(title).toBe(kept ? href : null);
    expect(body).toBe(title);
  });

  it('Enter leaves the editor without breaking the line; a title from outside replaces it without a report', async () => {
    const onChange = vi.fn();
    const { container, rerender } = render(<NoteTitleEditor title="<p>One</p>" onChange={onChange} />);
    const field = await waitFor(() => {
      const element = container.querySelector('.ProseMirror') as HTMLElement;
      expect(element).toBeTruthy();
      return element;
    });
    expect(field.querySelector('[data-placeholder]')).toBeNull();
    field.focus();
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    expect(field.querySelectorAll('p')).toHaveLength(1);
    expect(onChange).not.toHaveBeenCalled();

    rerender(<NoteTitleEditor title="<p>Two</p>" onChange={onChange} />);
    await waitFor(() => expect(field.textContent).toBe('Two'));
    rerender(<NoteTitleEditor title="" onChange={onChange} />);
    await waitFor(() => expect(field.querySelector('p')?.getAttribute('data-placeholder')).toBe('Untitled'));
    expect(onChange).not.toHaveBeenCalled();
  });
});
