import path from 'node:path';
import tsParser from '@typescript-eslint/parser';
import importPlugin from 'eslint-plugin-import';

// Import boundaries of the page's code. The layers, bottom-up:
//
//   bridge      src/bridge       the only code that touches the host object
//   foundation  src/foundation   services, providers and the interaction layer every view builds on
//   features    src/notes, src/capture, src/dictionary, src/voice, src/dashboard, src/site
//   overlay     src/overlay      the overlay shell: App and the mode rule
//   entry       src/*.ts(x)      the page's entry and its root view
//
// A file imports only from its own layer or the ones below it. Above the bridge, code reaches the
// bridge through its public entry (src/bridge/index.ts) and nothing else of it. A feature never
// reaches into another feature: what one feature offers the others lives in its own index.ts, and
// that is all another feature may import of it. Product code never imports test-only code
// (src/testing, stand-ins/). Tests and test-only helpers are not checked: they may import anything.
//
// Every relative import must resolve, because a boundary cannot be checked on a path that does not.

const root = import.meta.dirname;
const at = (...parts) => path.join(root, ...parts);
const inside = (folder) => at(folder, '**');

const FEATURES = ['notes', 'capture', 'dictionary', 'voice', 'dashboard', 'site'];

const LAYERS = [
  { name: 'the bridge', files: [inside('src/bridge')] },
  { name: 'foundation', files: [inside('src/foundation')] },
  { name: 'a feature', files: FEATURES.map((feature) => inside(`src/${feature}`)) },
  { name: 'the overlay shell', files: [inside('src/overlay')] },
  { name: 'the page entry', files: [at('src/*.{ts,tsx}')] },
];

const TEST_ONLY = [inside('src/testing'), inside('stand-ins')];

const upwardZones = LAYERS.slice(0, -1).map((layer, index) => ({
  target: layer.files,
  from: LAYERS.slice(index + 1).flatMap((above) => above.files),
  message: `Code in ${layer.name} imports only from its own layer or the ones below it.`,
}));

const bridgeEntryZone = {
  target: LAYERS.slice(1).flatMap((layer) => layer.files),
  from: [inside('src/bridge')],
  except: [at('src/bridge/index.{ts,tsx}')],
  message: 'Reach the host through the bridge\'s public entry (src/bridge), not its files.',
};

const featureZones = FEATURES.map((feature) => ({
  target: FEATURES.filter((other) => other !== feature).map((other) => inside(`src/${other}`)),
  from: [inside(`src/${feature}`)],
  except: [at(`src/${feature}/index.{ts,tsx}`)],
  message: `Another feature may import only what src/${feature}/index.ts exports.`,
}));

const testOnlyZone = {
  target: [inside('src')],
  from: TEST_ONLY,
  message: 'Product code never imports test-only helpers or stand-ins.',
};

export default [
  {
    files: ['src/**/*.{ts,tsx}'],
    ignores: ['src/**/*.test.{ts,tsx}', 'src/testing/**'],
    languageOptions: { parser: tsParser },
    plugins: { import: importPlugin },
    settings: {
      'import/resolver': { node: { extensions: ['.ts', '.tsx', '.js', '.mjs', '.json'] } },
    },
    rules: {
      'import/no-unresolved': ['error', { ignore: ['^[^.]'] }],
      'import/no-restricted-paths': [
        'error',
        { zones: [...upwardZones, bridgeEntryZone, ...featureZones, testOnlyZone] },
      ],
    },
  },
];
