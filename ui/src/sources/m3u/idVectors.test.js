import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { djb2Base36, makeM3uCategoryId, makeM3uChannelId, xtreamStreamIdFromUrl } from './ids.js';

// The native playlist sync's id builders are the canonical ones; it exports
// their vectors, and the page's builders must give the same ids for the same
// input, or a page-side sync would duplicate every channel.
const VECTORS = join(dirname(fileURLToPath(import.meta.url)), '../../../../tests/fixtures/sync_id_vectors.json');
const vectors = JSON.parse(readFileSync(VECTORS, 'utf8'));

describe('id builders against the native vectors', () => {
  it('hash like the native djb2_base36', () => {
    for (const { input, output } of vectors.djb2_base36) expect(djb2Base36(input), input).toBe(output);
  });

  it('build the native category ids', () => {
    for (const { source_id, group_title, output } of vectors.m3u_category_id) {
      expect(makeM3uCategoryId(source_id, group_title), group_title).toBe(output);
    }
  });

  it('build the native channel ids, sharing the used ids within one playlist', () => {
    for (const { source_id, entries, outputs } of vectors.m3u_channel_id) {
      const used = new Set();
      const ids = entries.map(({ tvg_id, url }) => makeM3uChannelId(source_id, tvg_id, url, used));
      expect(ids).toEqual(outputs);
    }
  });

  it('read Xtream stream ids from URLs like the native reader', () => {
    for (const { input, output } of vectors.xtream_stream_id_from_url) {
      expect(xtreamStreamIdFromUrl(input) ?? null, input).toBe(output ?? null);
    }
  });
});
