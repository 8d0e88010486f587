// A page with one note editor and the providers it needs, for the browser tests.
import { createRoot } from 'react-dom/client';
import { InteractionProvider } from '../foundation/interaction';
import { ThemeProvider } from '../foundation/theme/ThemeProvider';
import { UserScopeProvider } from '../foundation/userScope';
import { RichNoteEditor } from '../notes/editor';

export function mountEditor(content: string): { changes: string[] } {
  const record = { changes: [] as string[] };
  const holder = document.createElement('div');
  holder.id = 'note-test';
  holder.style.cssText = 'position:absolute;left:40px;top:40px;width:600px;min-height:400px;background:#fff';
  document.body.append(holder);
  createRoot(holder).render(
    <UserScopeProvider uid={null}>
      <ThemeProvider>
        <InteractionProvider>
          <RichNoteEditor content={content} onChange={(html) => record.changes.push(html)} fontSize="text-base" />
        </InteractionProvider>
      </ThemeProvider>
    </UserScopeProvider>,
  );
  return record;
}
