import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it } from 'vitest';
import { djb2Base36, makeM3uCategoryId, makeM3uChannelId, xtreamStreamIdFromUrl } from './ids.js';
import { fetchAndParseM3U } from './parse.js';
import { setShellFetchImplementation } from '../../platform/shellFetch.js';
import { setInvokeImplementation } from '../../shell/core.js';

// The native playlist sync's id builders are the canonical ones; it exports
// their vectors, and the page's builders must give the same ids for the same
// input, or a page-side sync would duplicate every channel.
const FIXTURES = join(dirname(fileURLToPath(import.meta.url)), '../../../../tests/fixtures');
const VECTORS = join(FIXTURES, 'sync_id_vectors.json');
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

  it.each([
    ['without', () => undefined],
    ['with', () => new Map()],
  ])('build the native channel ids, sharing the used ids within one playlist, %s suffix counters', (_, counters) => {
    for (const { source_id, entries, outputs } of vectors.m3u_channel_id) {
      const used = new Set();
      const shared = counters();
      const ids = entries.map(({ tvg_id, url }) => makeM3uChannelId(source_id, tvg_id, url, used, shared));
      expect(ids).toEqual(outputs);
    }
  });

  describe('whole playlists served without a charset', () => {
    afterEach(() => {
      setShellFetchImplementation(null);
      setInvokeImplementation(null);
    });

    it.each(vectors.m3u_playlists.map((vector) => [vector.fixture, vector]))('%s gives the native rows', async (fixture, vector) => {
      const bytes = readFileSync(join(FIXTURES, fixture));
      setShellFetchImplementation(async () => new Response(bytes, { status: 200, headers: { 'Content-Type': 'audio/x-mpegurl' } }));
      // The shell's decoder, answering the native decoder's text for these bytes.
      const decoded = [];
      setInvokeImplementation(async (cmd, args) => {
        if (cmd !== 'plugin:text|decode') return null;
        decoded.push([args.bodyBase64, args.contentType]);
        return { text: vector.decoded_text, detectedEncoding: vector.detected_encoding };
      });
      const { categories, channels } = await fetchAndParseM3U('http://p.example/list.m3u', 'src-1', '');
      expect(decoded).toEqual(vector.detected_encoding ? [[bytes.toString('base64'), 'audio/x-mpegurl']] : []);
      expect(categories.map(({ category_id, category_name }) => ({ category_id, category_name }))).toEqual(vector.categories);
      expect(channels.map(({ stream_id, name, category_ids }) => ({ stream_id, name, category_ids }))).toEqual(vector.channels);
    });
  });

  it('read Xtream stream ids from URLs like the native reader', () => {
    for (const { input, output } of vectors.xtream_stream_id_from_url) {
      expect(xtreamStreamIdFromUrl(input) ?? null, input).toBe(output ?? null);
    }
  });
});
