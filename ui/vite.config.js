import { defineConfig } from 'vite';
import { availableParallelism } from 'node:os';
import { readFileSync } from 'node:fs';
import react from '@vitejs/plugin-react';

// Application keys of outside services, from the JSON file the native build
// writes from its options; none outside such a build (tests, plain builds).
function builtInKeys() {
  const file = process.env.KEMRA_BUILT_IN_KEYS_FILE;
  if (!file) return {};
  try {
    const keys = JSON.parse(readFileSync(file, 'utf8'));
    return keys && typeof keys === 'object' ? keys : {};
  } catch {
    return {};
  }
}

// A language's dictionaries go in one chunk of their own; English stays in the page's.
function localeChunk(moduleId) {
  const language = /\/i18n\/locales\/([^/]+)\/[^/]+\.json$/.exec(moduleId)?.[1];
  return language && language !== 'en' ? `locale-${language}` : null;
}

// The page is served by the native host from assets embedded in the executable,
// so every asset path is relative to the page's own origin.
export default defineConfig({
  plugins: [react()],
  base: './',
  define: { 'import.meta.env.KEMRA_BUILT_IN_KEYS': JSON.stringify(builtInKeys()) },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    // Each chunk preloaded by a link was fetched a second time by the import
    // itself (our scheme's responses are not cached), and every fetch waits
    // for the native main loop: the imports alone fetch each chunk once.
    modulePreload: false,
    // One chunk per language other than English (which the page bundles): picking a language fetches its
    // dictionaries in one request.
    rollupOptions: {
      output: {
        codeSplitting: {
          groups: [{ name: localeChunk }],
        },
      },
    },
  },
  // The provider-script worker is one file with its interpreter's parts (a
  // part loaded apart would import the worker's file again as a second copy
  // of it); the shell serves it (assets/runner.worker-<hash>.js) under a policy of its own.
  worker: {
    format: 'es',
    rollupOptions: { output: { entryFileNames: 'assets/[name]-[hash].js', codeSplitting: false } },
  },
  // The tests under ../tests/ui live beside the page, not inside it.
  server: { fs: { allow: ['..'] } },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{js,jsx}', '../tests/ui/**/*.test.{js,jsx}'],
    setupFiles: ['./src/test/setup.js'],
    // The suite shares the machine with native builds; jsdom's role queries
    // then take seconds, which is no fault of the code under test.
    testTimeout: 20_000,
    // Vitest leaves one core to its own process, which is idle while the
    // workers run: on a two-core machine that halves the suite's speed.
    maxWorkers: Math.max(2, availableParallelism() - 1),
  },
});
