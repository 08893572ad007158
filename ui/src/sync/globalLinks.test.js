import { describe, expect, it } from 'vitest';
import { LINK_DUE_MS, isLinkDueFor } from './globalLinks.js';
import { openSyncFixture } from './testing.js';

const NOW = Date.UTC(2024, 4, 1, 18);
const MINUTE = 60_000;
const A = { id: 'a', name: 'Alpha', type: 'm3u', url: 'http://lists.test/a.m3u', enabled: true };
const B = { id: 'b', name: 'Beta', type: 'm3u', url: 'http://lists.test/b.m3u', enabled: true, user_agent: ' Agent/2 ' };
const link = (id, extra = {}) => ({ id, name: `Link ${id}`, url: `http://guide.test/${id}.xml`, sourceIds: ['a', 'b'], ...extra });
const synced = (perSource, at) => ({ perSource, perSourceSyncedAt: Object.fromEntries(Object.keys(perSource).map((id) => [id, at])) });

/**
 * The multi-source import on the test file: per URL, the stream ids it fills
 * for each source (a programme running now); `gate` holds every call until released.
 */
function multiImport(fills, gate = null) {
  return (file) => ({
    stream_parse_epg_multi: async ({ epgUrl, sources }) => {
      if (gate) await gate.promise;
      return sources.map(({ sourceId }) => {
        const ids = fills[epgUrl]?.[sourceId] ?? [];
        for (const streamId of ids) {
          file.execute('INSERT OR REPLACE INTO programs (id, stream_id, title, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?)',
            [`${streamId}_${epgUrl}`, streamId, 'Now', new Date(NOW - 10 * MINUTE).toISOString(), new Date(NOW + 50 * MINUTE).toISOString(), sourceId]);
        }
        return { source_id: sourceId, inserted_programs: ids.length, matched_channels: ids.length };
      });
    },
  });
}

const deferred = () => {
  let release;
  const promise = new Promise((resolve) => { release = resolve; });
  return { promise, release };
};

async function linksFixture(links, commands, sources = [A, B]) {
  const settings = { globalEpgLinks: links };
  const fx = await openSyncFixture({ sources, settings, now: NOW, commands });
  return { ...fx, settings, downloads: () => fx.commandsCalled('stream_parse_epg_multi').map((call) => call.args.epgUrl) };
}

const channelsOf = (sourceId, ...ids) => ids.map((id) => ({ stream_id: `${sourceId}_${id}`, source_id: sourceId, name: id }));

describe('when a link is due', () => {
  it.each([
    ['never run for the source', {}, true],
    ['filled programmes last time', synced({ a: 5 }, NOW - MINUTE), true],
    ['filled nothing 29 minutes ago', synced({ a: 0 }, NOW - 29 * MINUTE), false],
    ['filled nothing 31 minutes ago', synced({ a: 0 }, NOW - 31 * MINUTE), true],
    ['filled nothing exactly the interval ago', synced({ a: 0 }, NOW - LINK_DUE_MS), true],
  ])('%s', (_name, lastSyncResult, due) => {
    expect(isLinkDueFor(link('l', { lastSyncResult }), 'a', NOW)).toBe(due);
  });
});

describe('syncAllStaleGlobalEpgLinks', () => {
  it('runs due links in display order, unordered ones last, and skips fresh ones', async () => {
    const fresh = { perSource: { a: 0, b: 0 }, perSourceSyncedAt: { a: NOW - MINUTE, b: NOW - MINUTE } };
    const fx = await linksFixture([
      link('none1'), link('second', { display_order: 2 }), link('fresh', { display_order: 0, lastSyncResult: fresh }),
      link('first', { display_order: 1 }), link('none2'),
    ], multiImport({}));
    await fx.services.syncAllStaleGlobalEpgLinks();
    expect(fx.downloads()).toEqual([
      'http://guide.test/first.xml', 'http://guide.test/second.xml', 'http://guide.test/none1.xml', 'http://guide.test/none2.xml',
    ]);
  });

  it('makes the given sources due again and downloads each due link once when called twice at once', async () => {
    const gate = deferred();
    const fresh = { perSource: { a: 0, b: 0 }, perSourceSyncedAt: { a: NOW - MINUTE, b: NOW - MINUTE } };
    const fx = await linksFixture([link('one', { lastSyncResult: fresh }), link('two', { sourceIds: ['b'], lastSyncResult: fresh })], multiImport({}, gate));
    const progress = [];
    const first = fx.services.syncAllStaleGlobalEpgLinks(undefined, ['a']);
    const second = fx.services.syncAllStaleGlobalEpgLinks((text) => progress.push(text), ['a']);
    expect(progress).toEqual(['Global EPG sync already in progress...']);
    gate.release();
    await Promise.all([first, second]);
    expect(fx.downloads()).toEqual(['http://guide.test/one.xml']);
  });

  it('records an empty run without downloading for a link whose sources are all gone', async () => {
    const fx = await linksFixture([link('orphan', { sourceIds: ['gone1', 'gone2'] })], multiImport({}));
    expect(await fx.services.syncAllStaleGlobalEpgLinks()).toBe(0);
    expect(fx.downloads()).toEqual([]);
    expect(fx.settings.globalEpgLinks[0]).toMatchObject({
      lastSynced: NOW,
      lastSyncResult: { totalInserted: 0, perSource: { gone1: 0, gone2: 0 }, perSourceSyncedAt: { gone1: NOW, gone2: NOW } },
    });
  });
});

describe('syncGlobalEpgLinkStandalone', () => {
  it('applies one download to every attached source, with the first source\'s agent, and grows the matched ids', async () => {
    const url = 'http://guide.test/l.xml';
    const gate = deferred();
    const fx = await linksFixture([link('l', { sourceIds: ['b', 'a'], lastSyncResult: { matchedStreamIds: ['a_old'] } })],
      multiImport({ [url]: { a: ['a_1'], b: ['b_1', 'b_2'] } }, gate));
    const progress = [];
    const first = fx.services.syncGlobalEpgLinkStandalone(fx.settings.globalEpgLinks[0]);
    const second = fx.services.syncGlobalEpgLinkStandalone(fx.settings.globalEpgLinks[0], (text) => progress.push(text));
    expect(progress).toEqual(['Global EPG Link l is already syncing...']);
    gate.release();
    expect(await first).toBe(3);
    expect(await second).toBe(3);
    const [call] = fx.commandsCalled('stream_parse_epg_multi');
    expect(call.args).toMatchObject({ userAgent: 'Agent/2', feedRef: 'global_epg_l', sources: [{ sourceId: 'b' }, { sourceId: 'a' }] });
    const { lastSyncResult } = fx.settings.globalEpgLinks[0];
    expect(lastSyncResult).toMatchObject({ totalInserted: 3, perSource: { a: 1, b: 2 }, channelsMatched: 3 });
    expect([...lastSyncResult.matchedStreamIds].sort()).toEqual(['a_1', 'a_old', 'b_1', 'b_2']);
  });
});

describe('applyGlobalEpgToSource', () => {
  it('two sources run at once keep both their entries in the link record', async () => {
    const url = 'http://guide.test/l.xml';
    const fx = await linksFixture([link('l')], multiImport({ [url]: { a: ['a_1'], b: ['b_1', 'b_2'] } }));
    const [fromA, fromB] = await Promise.all([
      fx.services.applyGlobalEpgToSource(A, channelsOf('a', '1')),
      fx.services.applyGlobalEpgToSource(B, channelsOf('b', '1', '2')),
    ]);
    expect([fromA, fromB]).toEqual([1, 2]);
    const { lastSyncResult } = fx.settings.globalEpgLinks[0];
    expect(lastSyncResult).toMatchObject({
      perSource: { a: 1, b: 2 }, totalInserted: 3, perSourceChannels: { a: 1, b: 2 }, perSourceSyncedAt: { a: NOW, b: NOW },
    });
    expect([...lastSyncResult.matchedStreamIds].sort()).toEqual(['a_1', 'b_1', 'b_2']);
  });

  it('stops at the link that filled every channel and skips links when nothing needs a guide', async () => {
    const fx = await linksFixture([link('second', { display_order: 2 }), link('first', { display_order: 1 })],
      multiImport({ 'http://guide.test/first.xml': { a: ['a_1'] } }));
    expect(await fx.services.applyGlobalEpgToSource(A, channelsOf('a', '1'))).toBe(1);
    expect(await fx.services.applyGlobalEpgToSource(A, channelsOf('a', '1'))).toBe(0);
    expect(fx.downloads()).toEqual(['http://guide.test/first.xml']);
  });
});
