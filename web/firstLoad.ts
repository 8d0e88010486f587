import type { Plugin } from 'vite';

// What the page must not load before it can start: the cloud service's SDK (a build without the
// cloud configuration never uses it, and one with it fetches it for the first sign-in state) and
// the note editor's framework (fetched once the overlay is up, or when a note first opens). A
// static import of either from the start-up code would quietly put a few hundred kilobytes of
// script back in front of the first frame; this fails the build instead, naming the chain.

export const NOT_AT_FIRST_LOAD: Array<{ what: string; test: RegExp }> = [
  { what: 'the cloud SDK', test: /[\\/]node_modules[\\/](firebase|@firebase)[\\/]/ },
  { what: 'the note editor', test: /[\\/]node_modules[\\/](@tiptap|prosemirror-[a-z-]+)[\\/]/ },
];

export interface BundleChunk {
  isEntry: boolean;
  imports: readonly string[];
  modules: Record<string, unknown>;
}

/**
 * The files of an entry's first load (the entry and every chunk it imports statically, at any
 * depth) that hold a forbidden module; one line each, with the chain of chunks that brings it in.
 */
export function firstLoadViolations(
  chunks: Record<string, BundleChunk>,
  forbidden: ReadonlyArray<{ what: string; test: RegExp }> = NOT_AT_FIRST_LOAD,
): string[] {
  const found: string[] = [];
  for (const [entry, chunk] of Object.entries(chunks)) {
    if (!chunk.isEntry) continue;
    const chains = new Map<string, string[]>([[entry, [entry]]]);
    const pending = [entry];
    while (pending.length > 0) {
      const file = pending.shift()!;
      for (const next of chunks[file]?.imports ?? []) {
        if (chains.has(next)) continue;
        chains.set(next, [...chains.get(file)!, next]);
        pending.push(next);
      }
    }
    for (const [file, chain] of chains) {
      const modules = Object.keys(chunks[file]?.modules ?? {});
      for (const { what, test } of forbidden) {
        const module = modules.find((id) => test.test(id));
        if (module) found.push(`${what} (${module.slice(module.lastIndexOf('node_modules'))}) through ${chain.join(' -> ')}`);
      }
    }
  }
  return found;
}

/** Fails a build of the page whose first load holds the cloud SDK or the note editor. */
export function firstLoadGuard(): Plugin {
  let serverBuild = false;
  return {
    name: 'pivra-first-load',
    apply: 'build',
    configResolved(config) {
      serverBuild = Boolean(config.build.ssr);
    },
    generateBundle(_options, bundle) {
      if (serverBuild) return;
      const chunks: Record<string, BundleChunk> = {};
      for (const [file, output] of Object.entries(bundle)) if (output.type === 'chunk') chunks[file] = output;
      const violations = firstLoadViolations(chunks);
      if (violations.length > 0) {
        this.error(`The page's first load must not hold these; import them dynamically:\n  ${violations.join('\n  ')}`);
      }
    },
  };
}
