// A page with every view that shows a note's HTML outside the editors, for the browser tests: a
// minimized floating note (its title), a notes browser card, and the hidden-notes panel.
import { MotionGlobalConfig } from 'motion/react';
import { createRoot } from 'react-dom/client';
import { ConfirmProvider } from '../foundation/confirm/ConfirmProvider';
import { InteractionProvider } from '../foundation/interaction';
import { SettingsProvider } from '../foundation/settings/SettingsProvider';
import { ThemeProvider } from '../foundation/theme/ThemeProvider';
import { UserScopeProvider } from '../foundation/userScope';
import { NoteCard } from '../notes/browser/NoteCard';
import { HiddenNotesPanel } from '../notes/floating/HiddenNotesPanel';
import { Note } from '../notes/floating/Note';
import { testNote } from './notes';

const nothing = () => {};

/** Shows a note holding `html` as its title and content in each view. */
export function mountShownNotes(html: string): void {
  MotionGlobalConfig.skipAnimations = true;
  const holder = document.createElement('div');
  holder.id = 'shown-notes';
  document.body.append(holder);
  const floating = testNote('floating', { title: html, content: html, minimized: true, x: 40, y: 40 });
  const card = testNote('card', { title: html, content: html });
  const hidden = testNote('hidden', { title: html, content: html, archived: true });
  createRoot(holder).render(
    <UserScopeProvider uid={null}>
      <SettingsProvider>
        <ThemeProvider>
          <ConfirmProvider>
            <InteractionProvider>
              <Note note={floating} onUpdate={nothing} onDelete={nothing} onFocus={nothing} activeContext={null} onOpenInDashboard={nothing} />
              <div style={{ position: 'absolute', left: 40, top: 200, width: 320, height: 260 }}>
                <NoteCard
                  note={card}
                  index={0}
                  layoutView="bento"
                  fontSize="text-base"
                  notes={[card]}
                  noteConnections={[]}
                  setEditingNoteId={nothing}
                />
              </div>
              <HiddenNotesPanel hiddenNotes={[hidden]} onUnhide={nothing} />
            </InteractionProvider>
          </ConfirmProvider>
        </ThemeProvider>
      </SettingsProvider>
    </UserScopeProvider>,
  );
}
