import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { appVersionDefine } from './appVersion';
import { firstLoadGuard } from './firstLoad';
import { siteFiles } from './siteFiles';
import { spellDictionaryAlias } from './spellDictionaryAlias';

// Shared chunks that the entry imports. The page shell preloads them next to the entry, and every
// lazily loaded view reuses them instead of carrying its own copy.
const sharedChunks = [
  // The UI libraries: React and the animation library built on it.
  { name: 'vendor', test: /[\\/]node_modules[\\/](react|react-dom|scheduler|motion|motion-dom|motion-utils|framer-motion)[\\/]/ },
  { name: 'firebase', test: /[\\/]node_modules[\\/](firebase|@firebase|idb)[\\/]/ },
  { name: 'icons', test: /[\\/]node_modules[\\/](lucide-react|lucide-brand-icons)[\\/]/ },
];

// The note editor's framework: one chunk that the note view and the dashboard share and preload
// with the editor itself. The spell checker and its dictionary load apart, on first use.
const editorChunk = {
  name: 'noteEditor',
  test: /[\\/]node_modules[\\/](@tiptap|prosemirror-[a-z-]+|@floating-ui|linkifyjs|orderedmap|rope-sequence|w3c-keyname|use-sync-external-store|fast-equals)[\\/]/,
};

export default defineConfig({
  plugins: [react(), tailwindcss(), siteFiles(), firstLoadGuard()],
  resolve: { alias: spellDictionaryAlias },
  define: appVersionDefine,
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    rolldownOptions: {
      output: {
        codeSplitting: { groups: [...sharedChunks, editorChunk] },
      },
    },
  },
});
