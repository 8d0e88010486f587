import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import corpus from '../../../tests/fixtures/xss-payloads.json';
import { ThemeProvider } from '../../foundation/theme/ThemeProvider';
import { UserScopeProvider } from '../../foundation/userScope';
import { InteractionProvider } from '../../foundation/interaction';
import { resetSpellCheckerForTests } from './spellDictionary';
import { RichNoteEditor, type RichNoteEditorProps } from './RichNoteEditor';

// jsdom lays nothing out; the editor's menus and caret code ask for rectangles all the same.
beforeAll(() => {
  const rect = () => ({ x: 0, y: 0, top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0, toJSON: () => ({}) });
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = rect as () => DOMRect;
  document.elementFromPoint = () => null;
  resetSpellCheckerForTests(null);
});

function mount(props: Partial<RichNoteEditorProps> = {}) {
  const onChange = vi.fn();
  let insertText: ((text: string) => void) | undefined;
  const all: RichNoteEditorProps = {
    content: '<p>hello</p>',
    onChange,
    onRegisterInsertText: (insert) => {
      insertText = insert;
    },
    ...props,
  };
  const view = render(
    <UserScopeProvider uid={null}>
      <ThemeProvider>
        <InteractionProvider>
          <RichNoteEditor {...all} />
        </InteractionProvider>
      </ThemeProvider>
    </UserScopeProvider>,
  );
  const rerender = (next: Partial<RichNoteEditorProps>) =>
    view.rerender(
      <UserScopeProvider uid={null}>
        <ThemeProvider>
          <InteractionProvider>
            <RichNoteEditor {...all} {...next} />
          </InteractionProvider>
        </ThemeProvider>
      </UserScopeProvider>,
    );
  const html = () => view.container.querySelector('.ProseMirror')?.innerHTML ?? '';
  return { onChange, rerender, html, insert: (text: string) => insertText?.(text), view };
}

describe('RichNoteEditor', () => {
  it('takes new content from the host without telling it back, and reports its own changes once', async () => {
    const { onChange, rerender, html, insert } = mount();
    await waitFor(() => expect(html()).toContain('hello'));
    rerender({ content: '<p>from the host</p>' });
    expect(html()).toContain('from the host');
    expect(onChange).not.toHaveBeenCalled();

    act(() => insert('typed'));
    expect(onChange).toHaveBeenCalledTimes(1);
    const reported = onChange.mock.calls[0][0] as string;
    rerender({ content: reported });
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(html()).toContain('typed');
  });

  it('takes back from the host a body it reported before, once the host had set another', async () => {
    const { onChange, rerender, html, insert } = mount();
    await waitFor(() => expect(html()).toContain('hello'));
    act(() => insert(' typed'));
    const reported = onChange.mock.calls[0][0] as string;
    rerender({ content: reported });
    rerender({ content: '<p>from another device</p>' });
    expect(html()).toContain('from another device');
    rerender({ content: reported });
    expect(html()).toContain('typed');
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('leaves an empty paragraph alone when the host says the body is empty', async () => {
    const { onChange, rerender, html } = mount({ content: '<p></p>' });
    await waitFor(() => expect(html()).toContain('<p'));
    const before = html();
    rerender({ content: '' });
    expect(html()).toBe(before);
    expect(onChange).not.toHaveBeenCalled();
  });

  it('inserts text as characters, never as markup, and ignores empty text', async () => {
    const { onChange, html, insert } = mount({ content: '' });
    await waitFor(() => expect(html()).not.toBe(''));
    act(() => insert(''));
    expect(onChange).not.toHaveBeenCalled();
    act(() => insert('<b>a & b</b>'));
    expect(html()).toContain('&lt;b&gt;a &amp; b&lt;/b&gt;');
    expect(html()).not.toContain('<b>');
  });

  it('texts put in one after another (dictations into a note) are joined by one space', async () => {
    const { html, insert } = mount({ content: '' });
    await waitFor(() => expect(html()).not.toBe(''));
    act(() => insert('tickets'));
    act(() => insert('Stand-in one.'));
    act(() => insert(' already spaced'));
    expect(html()).toBe('<p>tickets Stand-in one. already spaced</p>');
  });

  it('keeps only what the editor offers from incoming HTML', async () => {
    const { html } = mount({
      content:
        '<p><a href="javascript:alert(1)">x</a><a href="https://ok.test">ok</a><a href="ftp://f.test">f</a></p>' +
        '<iframe src="https://evil.test"></iframe><p style="color:red" onclick="alert(1)">styled</p>' +
        '<span data-icon-name="Nope" name="Nope"></span><span data-icon-name="Heart" name="Heart"></span>',
    });
    await waitFor(() => expect(html()).toContain('styled'));
    const out = html();
    expect(out).toContain('href="https://ok.test"');
    expect(out).not.toMatch(/javascript:|ftp:|iframe|onclick|color:red/);
    expect(out.match(/data-icon-name="(\w+)"/g)).toEqual(['data-icon-name="Nope"', 'data-icon-name="Heart"']);
  });

  it('runs nothing of the shared corpus of script-running HTML', async () => {
    const ran = vi.fn();
    vi.stubGlobal('alert', ran);
    const { html } = mount({ content: corpus.payloads.join('') });
    await waitFor(() => expect(html()).not.toBe(''));
    const editor = document.querySelector('.ProseMirror') as HTMLElement;
    expect(editor.querySelectorAll('script, iframe, object, embed, style, form')).toHaveLength(0);
    for (const element of Array.from(editor.querySelectorAll('*'))) {
      for (const attribute of Array.from(element.attributes)) {
        expect(attribute.name).not.toMatch(/^on/i);
        expect(attribute.value).not.toMatch(/^\s*(javascript|vbscript|data:text):?/i);
      }
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(ran).not.toHaveBeenCalled();
  });

  it('deletes from the full-size view every copy of the picture it shows', async () => {
    const a = 'data:image/png;base64,AAAA';
    const b = 'data:image/png;base64,BBBB';
    const { html, onChange, view } = mount({ content: `<img src="${a}"><p>x</p><img src="${b}"><img src="${a}">` });
    await waitFor(() => expect(view.container.querySelectorAll('.ProseMirror img')).toHaveLength(3));
    fireEvent.click(view.container.querySelector(`.ProseMirror img[src="${a}"]`)!);
    expect(screen.getByAltText('Enlarged view').getAttribute('src')).toBe(a);
    fireEvent.click(within(screen.getByAltText('Enlarged view').parentElement!).getByTitle('Delete Image'));
    expect(screen.queryByAltText('Enlarged view')).toBeNull();
    const images = Array.from(view.container.querySelectorAll('.ProseMirror img')).map((img) => img.getAttribute('src'));
    expect(images).toEqual([b]);
    expect(html()).toContain('<p>x</p>');
    expect(onChange).toHaveBeenCalledTimes(1);
  });
});
