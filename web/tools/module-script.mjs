// Builds one module of src as a classic script that puts its exports on window[globalName], so a
// test can call it inside a real page: the browser tests in chromium, the end-to-end tests in the
// real web view. Run directly, it prints the script:
//   node tools/module-script.mjs src/foundation/html.ts PivraHtml
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const webDir = fileURLToPath(new URL('..', import.meta.url));
// The page's name for the dictionary files, as the page's own build has it (spellDictionaryAlias.ts).
const alias = { '@spell-dictionary': fileURLToPath(new URL('../node_modules/dictionary-en', import.meta.url)) };

export async function buildModuleScript(entry, globalName) {
  const result = await build({
    configFile: false,
    root: webDir,
    logLevel: 'silent',
    build: { write: false, minify: false, lib: { entry: `${webDir}${entry}`, formats: ['iife'], name: globalName } },
    // A test run's own mode would make components import the development JSX runtime.
    mode: 'production',
    oxc: { jsx: { runtime: 'automatic', development: false } },
    define: { 'process.env.NODE_ENV': '"production"' },
    resolve: { alias },
  });
  const chunk = (Array.isArray(result) ? result : [result]).flatMap((o) => o.output).find((o) => o.type === 'chunk');
  if (!chunk) throw new Error(`${entry} did not build`);
  return chunk.code;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [entry, globalName] = process.argv.slice(2);
  if (!entry || !globalName) {
    console.error('usage: node tools/module-script.mjs <entry> <global name>');
    process.exit(2);
  }
  process.stdout.write(await buildModuleScript(entry, globalName));
}
