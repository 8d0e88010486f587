// The places that show a note, mounted side by side for the browser tests: a floating note and a
// minimized one, a card and the editor of the notes browser, and the hidden notes' indicator with
// its preview.
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import type { NotePatch, NoteRecord } from '../foundation/types';
import { UserScopedProviders } from '../foundation/providers/UserScopedProviders';
import { NoteCard, NoteEditorModal } from '../notes/browser';
import { HiddenNotesPanel } from '../notes/floating';
import { Note } from '../notes/floating/Note';
import { applyPatch } from '../notes/limits';
import { testNote } from './notes';
import { installPageHost } from './pageHost';

function Views({ content, title }: { content: string; title: string }) {
  const [notes, setNotes] = useState<NoteRecord[]>(() => [
    testNote('floating', { content, title, x: 20, y: 20, width: 360, height: 320 }),
    testNote('minimized', { content, title, x: 400, y: 20, minimized: true }),
  ]);
  const [editing, setEditing] = useState<string | null>('floating');
  const update = (id: string, patch: NotePatch) =>
    setNotes((all) => {
      const outcome = applyPatch(all, id, patch, Date.now());
      return outcome.kind === 'updated' ? outcome.list : all;
    });
  const hidden = [testNote('hidden', { content, title, archived: true })];
  return (
    <>
      {notes.map((note) => (
        <Note key={note.id} note={note} onUpdate={update} onDelete={() => {}} onFocus={() => {}} activeContext={null} onOpenInDashboard={() => {}} />
      ))}
      <div id="note-card-holder" style={{ position: 'absolute', left: 20, top: 380, width: 320 }}>
        <NoteCard
          note={notes[0]}
          index={0}
          layoutView="grid"
          fontSize="text-sm"
          notes={notes}
          noteConnections={[]}
          setEditingNoteId={setEditing}
        />
      </div>
      <NoteEditorModal
        editingNote={notes.find((note) => note.id === editing) ?? null}
        setEditingNoteId={setEditing}
        onUpdateNote={update}
        onClose={() => setEditing(null)}
        fontSize="text-base"
      />
      <HiddenNotesPanel hiddenNotes={hidden} onUnhide={() => {}} />
    </>
  );
}

export function mountNoteViews(content: string, title = ''): void {
  installPageHost();
  const holder = document.createElement('div');
  holder.id = 'note-views';
  document.body.append(holder);
  createRoot(holder).render(
    <UserScopedProviders uid={null}>
      <Views content={content} title={title} />
    </UserScopedProviders>,
  );
}
