import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { appVersionDefine } from './appVersion';
import { spellDictionaryAlias } from './spellDictionaryAlias';

// Unit tests: jsdom, beside the code they test.
export default defineConfig({
  plugins: [react()],
  resolve: { alias: spellDictionaryAlias },
  define: appVersionDefine,
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    // Performance budgets: run by `make bench`, never by the tests.
    benchmark: { include: ['bench/**/*.bench.{ts,tsx}'] },
    setupFiles: ['src/testing/setup.ts'],
    // The back end's local stand-in, shared by the test files that talk HTTP.
    globalSetup: ['stand-ins/vitestGlobalSetup.ts'],
    // See asyncUtilTimeout in the setup file: a loaded machine runs a test several times slower.
    testTimeout: 20_000,
    restoreMocks: true,
    unstubGlobals: true,
  },
});
