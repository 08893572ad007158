// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import * as stalkerFake from '../../../tests/fakes/stalker_portal.mjs';
import { setShellFetchImplementation } from '../platform/shellFetch.js';
import { StalkerClient } from '../sources/stalker/client.js';
import { resolveChannelUrl } from './services.js';
import { STARVED, groupServices, makeCore } from './testing/scriptedPlayer.js';

// The player's services reach the shell's bridge, which lives on the page's window.
const stored = vi.hoisted(() => {
  const sources = {};
  globalThis.window = { storage: { getSource: async (id) => ({ data: sources[id] ?? null }) } };
  return sources;
});
let server;
beforeAll(async () => {
  // The portal hands out a new play token with every link, as one whose links expire does.
  server = await stalkerFake.start({ freshLinks: true });
  setShellFetchImplementation((url, { method = 'GET', headers = {}, body } = {}) => fetch(url, {
    method, body, headers: Object.fromEntries(Object.entries(headers).filter(([name]) => name.toLowerCase() !== 'connection')),
  }));
});
afterAll(() => {
  setShellFetchImplementation(null);
  StalkerClient.clearTokenCache();
  server.close();
});

describe('a retry of a portal channel', () => {
  it('resolves the stored reference again and loads the new link', async () => {
    const source = { id: 'st', type: 'stalker', name: 'Portal', url: server.url, mac: '00:1A:79:00:00:01' };
    stored.st = source;
    const reference = 'stalker_ch:ffmpeg http://localhost/ch/1001_';
    const { core, bridge, last, player } = makeCore({
      services: groupServices([], { resolvePlayUrl: resolveChannelUrl, getSource: async () => source }),
    });
    player.position = STARVED['time-pos'];
    try {
      await expect(core.handlePlayChannel({ stream_id: 'st_1001', name: 'News One', source_id: 'st', direct_url: reference }, false, true))
        .resolves.toBe(true);
      expect(last().currentChannel.direct_url).toBe(reference);
      await core.handleStreamFailure();
      expect(last().retryState).toMatchObject({ isRetrying: true, attempt: 1 });
      await vi.waitFor(() => expect(bridge.loads).toHaveLength(2), { timeout: 10_000 });
      expect(bridge.loads.map((url) => new URL(url).searchParams.get('play_token'))).toEqual(['PLAY1001-1', 'PLAY1001-2']);
      expect(last().currentChannel.direct_url).toBe(reference);
      const links = server.portal.requests.filter(({ query }) => query.action === 'create_link').map(({ query }) => query.cmd);
      expect(links).toEqual(['ffmpeg http://localhost/ch/1001_', 'ffmpeg http://localhost/ch/1001_']);
    } finally {
      core.dispose();
    }
  });
});
