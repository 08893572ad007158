import { defineConfig } from 'vite';

// The script injected into the embedded Jellyfin page: one self-contained
// file beside the page's own assets, run as a classic script at document start.
export default defineConfig({
  build: {
    outDir: 'dist',
    emptyOutDir: false,
    copyPublicDir: false,
    minify: true,
    lib: {
      entry: 'src/jellyfin/embed/entry.js',
      formats: ['iife'],
      name: 'kemraJellyfinEmbed',
      fileName: () => 'jellyfin-embed.js',
    },
  },
});
