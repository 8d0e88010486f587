// A page with the floating dictionary (and, on request, the vocabulary studio) over a vocabulary
// store, for the browser tests. A small host object stands in for the native shell, so the page
// uses the back-end address it was built with.
import { useState, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { ZelvoStudio } from '../dashboard/ZelvoStudio';
import { FloatingDictionary } from '../dictionary/FloatingDictionary';
import { InteractionProvider } from '../foundation/interaction';
import { ThemeProvider } from '../foundation/theme/ThemeProvider';
import { UserScopeProvider } from '../foundation/userScope';
import { DictionaryProvider } from '../foundation/vocabulary/DictionaryProvider';
import { installPageHost } from './pageHost';

export interface DictionaryPageControl {
  open(word?: string): void;
  close(): void;
  closes: number;
}

function Providers({ children }: { children: ReactNode }) {
  return (
    <UserScopeProvider uid={null}>
      <ThemeProvider>
        <InteractionProvider>
          <DictionaryProvider>{children}</DictionaryProvider>
        </InteractionProvider>
      </ThemeProvider>
    </UserScopeProvider>
  );
}

export function mountDictionary(): DictionaryPageControl {
  installPageHost();
  const control: DictionaryPageControl = { open: () => {}, close: () => {}, closes: 0 };
  function Panel() {
    const [state, setState] = useState({ isOpen: false, word: '' });
    control.open = (word = '') => setState({ isOpen: true, word });
    control.close = () => setState({ isOpen: false, word: '' });
    return (
      <FloatingDictionary
        isOpen={state.isOpen}
        initialWord={state.word}
        onClose={() => {
          control.closes++;
          setState({ isOpen: false, word: '' });
        }}
      />
    );
  }
  const holder = document.createElement('div');
  document.body.append(holder);
  createRoot(holder).render(
    <Providers>
      <Panel />
    </Providers>,
  );
  return control;
}

/** The vocabulary studio alone, in a box of the dashboard's size; answers the notes it exported. */
export function mountStudio(): { notes: string[] } {
  installPageHost();
  const record = { notes: [] as string[] };
  const holder = document.createElement('div');
  holder.style.cssText = 'position:absolute;left:0;top:0;width:1000px;height:850px;display:flex;flex-direction:column';
  document.body.append(holder);
  createRoot(holder).render(
    <Providers>
      <ZelvoStudio onCreateNote={(html) => record.notes.push(html)} />
    </Providers>,
  );
  return record;
}
