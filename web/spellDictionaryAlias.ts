import { fileURLToPath } from 'node:url';

// The English dictionary's package loads its files with Node's file system only, so the page takes
// its affix and word files as assets of the build, reached through this name.
export const spellDictionaryAlias = {
  '@spell-dictionary': fileURLToPath(new URL('./node_modules/dictionary-en', import.meta.url)),
};
