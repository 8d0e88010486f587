import { Editor } from '@tiptap/core';
import Image from '@tiptap/extension-image';
import StarterKit from '@tiptap/starter-kit';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { PictureMoveHandle } from './PictureMoveHandle';

const PICTURE = '<p>before</p><img src="data:image/png;base64,AAAA"><p>after</p>';

let editors: Editor[] = [];
afterEach(() => {
  editors.forEach((editor) => editor.destroy());
  editors = [];
});

function makeEditor() {
  const element = document.createElement('div');
  document.body.append(element);
  const editor = new Editor({ element, extensions: [StarterKit, Image.configure({ allowBase64: true })], content: PICTURE });
  editors.push(editor);
  return { editor, element };
}

function showHandle(editor: Editor) {
  const wrapper = createRef<HTMLDivElement>();
  render(
    <div ref={wrapper}>
      <PictureMoveHandle editor={editor} wrapper={wrapper} />
    </div>,
  );
}

describe('the picture handle with an editor that has no view', () => {
  // An editor destroyed while the note's tree was hidden reached the handle when the tree came
  // back; reading its view threw, and the error took the whole overlay page down.
  it.each([
    ['destroyed', (editor: Editor) => editor.destroy()],
    ['taken off the page', (editor: Editor) => editor.unmount()],
  ])('renders with an editor %s, and shows nothing on a hover', (_, leave) => {
    const { editor } = makeEditor();
    const picture = editor.view.dom.querySelector('img')!;
    act(() => leave(editor));
    expect(() => showHandle(editor)).not.toThrow();
    fireEvent.mouseOver(picture);
    expect(screen.queryByTitle('Drag to move')).toBeNull();
  });

  it('follows the pictures once the editor is mounted again', () => {
    const { editor, element } = makeEditor();
    act(() => editor.unmount());
    showHandle(editor);
    act(() => editor.mount(element));
    fireEvent.mouseOver(editor.view.dom.querySelector('img')!);
    expect(screen.getByTitle('Drag to move')).toBeTruthy();
  });
});
