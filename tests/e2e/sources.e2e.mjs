// The page's source clients inside the real page, over the real shell's HTTP
// service, against the loopback fake Stalker portal and Xtream account.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startKemra } from './harness.mjs';
import { serve } from '../fakes/serve.mjs';
import { start as startPortal } from '../fakes/stalker_portal.mjs';
import { start as startXtream } from '../fakes/xtream_server.mjs';

const binary = process.env.KEMRA_BINARY;

test('the page lists a Stalker portal and an Xtream account through the shell', { timeout: 120_000 }, async () => {
  const portal = await startPortal();
  const xtream = await startXtream();
  const app = await startKemra({ binary });
  try {
    await app.waitFor(() => app.execute(async () => Boolean(window.__kemraAutomation)), { what: 'the page' });

    const stalker = await app.execute(async (baseUrl) => {
      const { StalkerClient } = await window.__kemraAutomation.sources();
      const client = new StalkerClient({ baseUrl, mac: '00:1A:79:00:00:01' }, 'stk');
      return {
        genres: (await client.getLiveCategories()).map((c) => c.category_name),
        channels: (await client.getLiveStreams()).length,
        vodCategories: (await client.getVodCategories()).map((c) => c.category_id),
        vodPage: (await client.getVodStreams('stk_vod_11', undefined, 6)).length,
      };
    }, portal.url);
    assert.deepEqual(stalker, {
      genres: ['News', 'Sports', 'Night Adult'],
      channels: 20,
      vodCategories: ['stk_vod_10', 'stk_vod_11'],
      vodPage: 100,
    });

    // The request timer stops at the response head: a body the portal drips
    // over 5 s arrives through a 2 s timer (room for the head on a busy machine).
    portal.portal.fail({ action: 'handshake', bodyDelayMs: 5000 });
    const slowBody = await app.execute(async (baseUrl) => {
      const { StalkerClient } = await window.__kemraAutomation.sources();
      const client = new StalkerClient({ baseUrl, mac: '00:1A:79:00:00:01' }, 'stk-slow');
      const answer = await client.fetchWithTimeout(`${client.config.baseUrl}?type=stb&action=handshake&JsHttpRequest=1-xml`, { timeout: 2000 });
      return { status: answer.status, hasToken: Boolean(JSON.parse(answer.text).js.token) };
    }, portal.url);
    assert.deepEqual(slowBody, { status: 200, hasToken: true });

    const account = await app.execute(async (baseUrl) => {
      const { XtreamClient } = await window.__kemraAutomation.sources();
      const client = new XtreamClient({ baseUrl, username: 'kemra@example.com', password: 'pa#ss word', userAgent: '' }, 'xt');
      return {
        live: (await client.getLiveCategories()).length,
        streams: (await client.getLiveStreams()).length,
        movies: (await client.getVodStreams('xt_vod_10')).length,
        series: (await client.getSeries()).map((s) => s.series_id),
      };
    }, xtream.url);
    assert.deepEqual(account, { live: 3, streams: 6, movies: 2, series: ['xt_301', 'xt_302'] });
    assert.ok(xtream.xtream.requests.length >= 4, 'the requests reached the fake account');
  } finally {
    await app.close();
    await Promise.all([portal.close(), xtream.close()]);
  }
});

// The shared playlists (legacy code pages without a charset, #EXTGRP groups)
// through the page's reader and the shell's decoder must give the rows the
// native reader gives; its vectors hold them.
test('the page reads playlists without a charset as the native sync does', { timeout: 120_000 }, async () => {
  const fixtures = join(dirname(fileURLToPath(import.meta.url)), '../fixtures');
  const vectors = JSON.parse(readFileSync(join(fixtures, 'sync_id_vectors.json'), 'utf8')).m3u_playlists;
  const bodies = new Map(vectors.map(({ fixture }) => [`/${fixture}`, readFileSync(join(fixtures, fixture))]));
  const server = await serve({
    handle: ({ path }) =>
      bodies.has(path)
        ? { status: 200, headers: { 'Content-Type': 'audio/x-mpegurl' }, body: bodies.get(path) }
        : { status: 404, headers: {}, body: '' },
  });
  const app = await startKemra({ binary });
  try {
    await app.waitFor(() => app.execute(async () => Boolean(window.__kemraAutomation)), { what: 'the page' });
    const read = await app.execute(
      async (base, fixtureNames) => {
        const { fetchAndParseM3U } = await window.__kemraAutomation.sources();
        const rows = {};
        for (const fixture of fixtureNames) {
          const { categories, channels } = await fetchAndParseM3U(`${base}/${fixture}`, 'src-1', '');
          rows[fixture] = {
            categories: categories.map(({ category_id, category_name }) => ({ category_id, category_name })),
            channels: channels.map(({ stream_id, name, category_ids }) => ({ stream_id, name, category_ids })),
          };
        }
        return rows;
      },
      server.url,
      vectors.map(({ fixture }) => fixture),
    );
    for (const { fixture, categories, channels } of vectors) assert.deepEqual(read[fixture], { categories, channels }, fixture);
  } finally {
    await app.close();
    await server.close();
  }
});
