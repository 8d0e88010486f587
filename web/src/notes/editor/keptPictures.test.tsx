import { act, render, waitFor } from '@testing-library/react';
import { Editor } from '@tiptap/core';
import { DOMParser as ProseMirrorParser } from '@tiptap/pm/model';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { LOST_PICTURE_SRC, LOST_PICTURE_TEXT } from '../../foundation/html';
import { InteractionProvider } from '../../foundation/interaction';
import { ThemeProvider } from '../../foundation/theme/ThemeProvider';
import { UserScopeProvider } from '../../foundation/userScope';
import { addressesToKeep, keepPictures, pictureToKeep, withKeptPictures } from './keptPictures';
import { buildExtensions, RichNoteEditor } from './RichNoteEditor';
import { resetSpellCheckerForTests } from './spellDictionary';

// Pictures enter a note as data URLs, whatever address they came with. jsdom has no drawing
// surface, so a picture that is read keeps its own bytes as a data URL instead of being reduced.

const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
const PNG_BYTES = Uint8Array.from(atob(PNG), (c) => c.charCodeAt(0));
const LIVE = 'blob:pivra-app://localhost/6f1c1d1e-0d4b-4f7e-9a8e-111111111111';
const DEAD = 'blob:pivra-app://localhost/6f1c1d1e-0d4b-4f7e-9a8e-222222222222';
const WEB = 'https://pictures.example/cat.png';
const BLOCKED = 'https://cors.example/dog.png';

beforeAll(() => {
  const rect = () => ({ x: 0, y: 0, top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0, toJSON: () => ({}) });
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = rect as () => DOMRect;
  document.elementFromPoint = () => null;
  resetSpellCheckerForTests(null);
});

/** Live and web addresses answer with the picture; the dead one and the blocked site fail as a web view's fetch does. */
function stubFetch() {
  const fetch = vi.fn(async (address: string) => {
    // The page's own Blob, which its file reader reads.
    if (address === LIVE || address === WEB) return { ok: true, status: 200, blob: async () => new Blob([PNG_BYTES], { type: 'image/png' }) };
    throw new TypeError('Failed to fetch');
  });
  vi.stubGlobal('fetch', fetch);
  return fetch;
}

afterEach(() => vi.unstubAllGlobals());

describe('pictureToKeep', () => {
  it.each([
    { name: 'a data URL stays as it is', address: `data:image/png;base64,${PNG}`, kept: `data:image/png;base64,${PNG}` },
    { name: "the page's own live address becomes the picture", address: LIVE, kept: `data:image/png;base64,${PNG}` },
    { name: 'a web picture that answers becomes the picture', address: WEB, kept: `data:image/png;base64,${PNG}` },
    { name: 'a web picture that cannot be read stays its address', address: BLOCKED, kept: BLOCKED },
    { name: "the page's address that no longer reads is no picture", address: DEAD, kept: null },
  ])('$name', async ({ address, kept }) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    stubFetch();
    expect(await pictureToKeep(address)).toBe(kept);
  });
});

describe('a pasted slice', () => {
  const editor = new Editor({ extensions: buildExtensions({ current: null }) });
  const slice = (html: string) => {
    const holder = document.createElement('div');
    holder.innerHTML = html;
    return ProseMirrorParser.fromSchema(editor.schema).parseSlice(holder);
  };

  it('names every picture that is not a data URL, once each, nested ones included', () => {
    const pasted = slice(
      `<p>text</p><img src="${LIVE}"><ul><li><p>x</p></li></ul><img src="data:image/png;base64,${PNG}"><img src="${WEB}"><img src="${LIVE}">`,
    );
    expect(addressesToKeep(pasted)).toEqual([LIVE, WEB]);
  });

  it('takes each picture as kept, drops the ones that could not be, and keeps the rest of the paste', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    stubFetch();
    const pasted = slice(`<p>before</p><img src="${LIVE}"><img src="${DEAD}"><img src="${BLOCKED}"><p>after</p>`);
    const kept = withKeptPictures(pasted, await keepPictures(addressesToKeep(pasted)));
    const sources: string[] = [];
    const texts: string[] = [];
    kept.content.forEach((node) => {
      if (node.type.name === 'image') sources.push(node.attrs.src as string);
      else texts.push(node.textContent);
    });
    expect(sources).toEqual([`data:image/png;base64,${PNG}`, BLOCKED]);
    expect(texts).toEqual(['before', 'after']);
  });
});

function mountEditor(content: string) {
  const onChange = vi.fn();
  const view = render(
    <UserScopeProvider uid={null}>
      <ThemeProvider>
        <InteractionProvider>
          <RichNoteEditor content={content} onChange={onChange} />
        </InteractionProvider>
      </ThemeProvider>
    </UserScopeProvider>,
  );
  const root = () => view.container.querySelector('.ProseMirror') as HTMLElement;
  return { onChange, root };
}

/** A paste as the web view delivers it: markup only, no picture among the clipboard's items. */
function pasteMarkup(target: HTMLElement, html: string) {
  const event = new Event('paste', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'clipboardData', {
    value: { items: [], types: ['text/html'], files: [], getData: (type: string) => (type === 'text/html' ? html : '') },
  });
  target.dispatchEvent(event);
}

describe('the editor', () => {
  it('stores a picture pasted as the page\'s own address as the picture itself', async () => {
    stubFetch();
    const { onChange, root } = mountEditor('<p>note</p>');
    await waitFor(() => expect(root()).toBeTruthy());
    act(() => pasteMarkup(root(), `<img src="${LIVE}">`));
    await waitFor(() => expect(onChange).toHaveBeenCalled());
    const stored = onChange.mock.calls.at(-1)![0] as string;
    expect(stored).toContain(`src="data:image/png;base64,${PNG}"`);
    expect(onChange.mock.calls.every(([html]) => !(html as string).includes('blob:'))).toBe(true);
  });

  it('shows a picture saved with an address that died as the placeholder, and keeps the address in the note', async () => {
    const { onChange, root } = mountEditor(`<p>before</p><img src="${DEAD}"><p>after</p>`);
    await waitFor(() => expect(root().querySelector('img')).toBeTruthy());
    const shown = root().querySelector('img')!;
    expect(shown.getAttribute('src')).toBe(LOST_PICTURE_SRC);
    expect(shown.getAttribute('alt')).toBe(LOST_PICTURE_TEXT);
    expect(onChange).not.toHaveBeenCalled();
    // An edit elsewhere in the note writes the picture back as it was saved.
    act(() => {
      const paragraph = root().querySelector('p')!;
      paragraph.textContent = 'before, edited';
    });
    await waitFor(() => expect(onChange).toHaveBeenCalled());
    expect(onChange.mock.calls.at(-1)![0]).toContain(`src="${DEAD}"`);
  });
});
