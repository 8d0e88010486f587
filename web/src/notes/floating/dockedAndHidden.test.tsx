import { act, fireEvent, render, screen } from '@testing-library/react';
import { MotionGlobalConfig } from 'motion/react';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import corpus from '../../../tests/fixtures/xss-payloads.json';
import { InteractionProvider } from '../../foundation/interaction';
import { ThemeProvider } from '../../foundation/theme/ThemeProvider';
import { UserScopeProvider } from '../../foundation/userScope';
import { escapesLeft, NOTE_ESCAPES_HTML } from '../../testing/noteEscapes';
import { testNote } from '../../testing/notes';
import { contentPreview, hiddenNotesWording, tabOpacity, tabTitle } from './dockedAndHidden';
import { DockedNotesRail } from './DockedNotesRail';
import { HiddenNotesPanel } from './HiddenNotesPanel';

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});

describe('docked tabs', () => {
  it.each([
    [0.5, 0.35, 0.5],
    [1, 0.7, 1],
    [0, 0.7, 0.95],
    [undefined, 0.7, 0.95],
  ])('a note of opacity %s draws its tab at %s, %s under the pointer', (opacity, away, over) => {
    expect(tabOpacity(opacity, false)).toBeCloseTo(away);
    expect(tabOpacity(opacity, true)).toBeCloseTo(over);
  });

  it.each([
    ['<p></p>', 'Untitled Note'],
    ['', 'Untitled Note'],
    ['<p>Tom &amp; <b>Jerry</b></p>', 'Tom & Jerry'],
  ])('title %j shows as %j', (title, shown) => {
    expect(tabTitle({ title })).toBe(shown);
  });

  it('a click restores the note; the tab shows its title under the pointer', () => {
    const restore = vi.fn();
    render(
      <UserScopeProvider uid="u1">
        <ThemeProvider>
          <InteractionProvider>
            <DockedNotesRail dockedNotes={[testNote('d1', { title: '<p>Groceries</p>', opacity: 0.5 })]} onRestoreNote={restore} />
          </InteractionProvider>
        </ThemeProvider>
      </UserScopeProvider>,
    );
    const tab = document.getElementById('docked-d1')!;
    expect(screen.getByTestId('tab-background').style.opacity).toBe('0.35');
    fireEvent.mouseEnter(tab);
    expect(tab.textContent).toBe('Groceries');
    expect(screen.getByTestId('tab-background').style.opacity).toBe('0.5');
    fireEvent.click(tab);
    expect(restore).toHaveBeenCalledWith('d1');
  });
});

describe('hidden notes', () => {
  it.each([
    [[{ archived: true }, { archived: false }], '2 archived/hidden notes here'],
    [[{ archived: false }], '1 hidden note here'],
    [[{ archived: true }, { archived: true }], '2 archived notes here'],
  ])('%j reads %j', (notes, wording) => {
    expect(hiddenNotesWording(notes)).toBe(wording);
  });

  it.each([
    ['', { kind: 'text', text: 'Empty note' }],
    ['<p><img src="https://a.example/x.png"></p>', { kind: 'text', text: '📷 Image' }],
    ['<p>see <img src="https://a.example/x.png">this</p>', { kind: 'html', html: '<p>see this</p>' }],
    ['<p></p>', { kind: 'html', html: '<p></p>' }],
  ])('content %j previews as %j', (content, preview) => {
    expect(contentPreview(content)).toEqual(preview);
  });

  it('indicator, preview and unhide; closing hides it until the next list; the corpus runs nothing', async () => {
    const ran = vi.fn();
    vi.stubGlobal('alert', ran);
    const unhide = vi.fn();
    const notes = [
      testNote('a', { archived: true, title: `<p>Old plan</p>${NOTE_ESCAPES_HTML}`, content: NOTE_ESCAPES_HTML + corpus.payloads.join('') }),
      testNote('b', { isHidden: true, content: '' }),
    ];
    const { rerender } = render(<HiddenNotesPanel hiddenNotes={notes} onUnhide={unhide} />);
    const indicator = document.getElementById('hidden-notes-indicator')!;
    fireEvent.mouseEnter(indicator);
    expect(indicator.textContent).toContain('2 archived/hidden notes here');
    expect(indicator.textContent).toContain('Click to preview');
    fireEvent.click(screen.getByRole('button', { name: 'Preview' }));
    const preview = document.getElementById('hidden-notes-preview')!;
    expect(preview.textContent).toContain('Hidden Notes');
    expect(preview.textContent).toContain('Old plan');
    expect(preview.textContent).toContain('Empty note');
    expect(preview.querySelectorAll('script, iframe, object, embed, form')).toHaveLength(0);
    expect(escapesLeft(preview)).toEqual([]);
    for (const element of Array.from(preview.querySelectorAll('*'))) {
      for (const attribute of Array.from(element.attributes)) expect(attribute.name).not.toMatch(/^on/i);
    }
    fireEvent.click(screen.getByRole('button', { name: 'Unarchive' }));
    fireEvent.click(screen.getByRole('button', { name: 'Unhide' }));
    expect(unhide.mock.calls).toEqual([['a'], ['b']]);

    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(document.getElementById('hidden-notes-indicator')).toBeNull();
    rerender(<HiddenNotesPanel hiddenNotes={[...notes]} onUnhide={unhide} />);
    expect(document.getElementById('hidden-notes-indicator')).toBeTruthy();
    rerender(<HiddenNotesPanel hiddenNotes={[]} onUnhide={unhide} />);
    expect(document.getElementById('hidden-notes-indicator')).toBeNull();
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(ran).not.toHaveBeenCalled();
  });
});
