import { defineConfig } from 'vite';
import { availableParallelism } from 'node:os';
import react from '@vitejs/plugin-react';

// The page is served by the native host from assets embedded in the executable,
// so every asset path is relative to the page's own origin.
// Application credentials of outside services come with the build (never
// from the repository): each an environment variable of the page build, empty
// when not given.
const BUILD_KEYS = {
  traktClientId: process.env.KEMRA_TRAKT_CLIENT_ID ?? '',
  traktClientSecret: process.env.KEMRA_TRAKT_CLIENT_SECRET ?? '',
  simklClientId: process.env.KEMRA_SIMKL_CLIENT_ID ?? '',
};

export default defineConfig({
  plugins: [react()],
  define: { __KEMRA_BUILD_KEYS__: JSON.stringify(BUILD_KEYS) },
  base: './',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    // Each chunk preloaded by a link was fetched a second time by the import
    // itself (our scheme's responses are not cached), and every fetch waits
    // for the native main loop: the imports alone fetch each chunk once.
    modulePreload: false,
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
