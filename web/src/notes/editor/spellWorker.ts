// Builds the English checker away from the page's thread (building it takes about a quarter of a
// second, which would stall typing) and answers the page's questions about words.

import { answer, type CheckerState, type SpellRequest } from './spellCheckerCore';

const state: CheckerState = { checker: null };
self.onmessage = (event: MessageEvent<SpellRequest>) => {
  const reply = answer(state, event.data);
  if (reply) self.postMessage(reply);
};
