// End to end: a film plays in the real program with the user's languages,
// its progress is saved when the user stops, and the next play resumes there;
// a catch-up programme asks the Xtream account's timeshift route for the
// padded length from the padded start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  keepDisplayScreenshot, playerProperty, sqlInPage as sql, startKemra, waitForLibrarySchema, withSettingsFile,
} from './harness.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';
import { start as startXtream } from '../fakes/xtream_server.mjs';

const binary = process.env.KEMRA_BINARY;
// Long enough that a slow machine does not reach the end before the test stops it.
const FILM_SECONDS = 120;
// The periodic save comes every 30 s, so before then only the stop writes a position.
const STOP_SLACK_SECONDS = 3;

test('a film plays with the preferred languages, saves its progress and resumes; catch-up asks for the padded window', { timeout: 300_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: [], seconds: FILM_SECONDS, movie: true });
  const xtream = await startXtream();
  const { username, password } = xtream.xtream;
  const app = await startKemra({
    binary,
    prepare: withSettingsFile({
      settings: {
        subtitleSettings: { defaultLanguage: 'fr', defaultAudioLanguage: 'de' },
        catchupStartPadding: 2,
        catchupEndPadding: 3,
        overlayAutohideTimer: 120,
        // The sandbox has no sound server: without a null output the player drops the audio track.
        mpvParams: '--ao=null',
      },
      // The account's password travels in the channel's stored address, as the live sync writes it.
      sources: [{ id: 'e2e-xt', name: 'Loopback Xtream', type: 'xtream', url: xtream.url, username, enabled: true }],
    }),
  });
  const film = { url: media.movieUrl, title: 'Loopback Film', type: 'movie', source_id: 'local', mediaId: 'e2e-film' };
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    const property = (name) => playerProperty(app, name);
    const selectedLanguages = () => app.execute(async () => {
      const tracks = await window.mpv.getTrackList();
      const of = (type) => tracks.find((track) => track.type === type && track.selected)?.lang ?? null;
      return { audio: of('audio'), sub: of('sub') };
    });
    const play = (item) => app.execute(async (wanted) => window.__kemraAutomation.appRoot.playVod(wanted), item);

    assert.equal(await play(film), true);
    await app.execute(async () => window.__kemraAutomation.appRoot.showView('none'));
    await app.waitFor(async () => Number(await property('aid')) === 2 && Number(await property('sid')) === 2, {
      what: 'the German audio and the French subtitle selected', timeoutMs: 30_000,
    });
    assert.deepEqual(await selectedLanguages(), { audio: 'ger', sub: 'fre' });
    assert.equal(await property('path'), media.movieUrl);
    await app.waitFor(async () => Number(await property('time-pos')) >= 2, { what: 'the film playing', timeoutMs: 30_000 });
    const shot = keepDisplayScreenshot('vod_playback_languages.png');
    console.log(`film playing with French subtitles, kept at ${shot}`);

    // On two starved cores the film can play at a fraction of real time (its picture drawn in software), so the
    // wait is wide; if it still never gets there, where the player got.
    let position = null;
    await app.waitFor(async () => {
      position = Number(await property('time-pos'));
      return position >= 12;
    }, { what: '12 s of the film', timeoutMs: 120_000 }).catch(async (error) => {
      throw new Error(`${error.message}; the player at ${position} s, paused for its cache: ${await property('paused-for-cache')}`
        + `\n--- the program's last output ---\n${app.lastOutput()}`);
    });
    const beforeStop = Number(await property('time-pos'));
    await app.execute(async () => window.__kemraAutomation.appRoot.stop());
    const saved = await app.waitFor(async () => {
      const [found] = await app.execute(sql([
        ['select', 'SELECT progress_seconds, total_duration, source_id, title FROM vod_history WHERE media_id = $1 AND media_type = $2',
          ['e2e-film', 'movie']],
      ]));
      // The stop saves the position the page last heard from the player, which trails the
      // player's own by the events still on their way (more on a loaded machine).
      return found[0]?.progress_seconds >= Math.floor(beforeStop) - STOP_SLACK_SECONDS ? found[0] : null;
    }, { what: 'the progress saved at the stop', timeoutMs: 20_000 });
    assert.equal(saved.total_duration, FILM_SECONDS);
    assert.equal(saved.source_id, 'local');

    // A resumed film jumps from its first frames to the saved position; one played from the start
    // would be seen on its way there.
    assert.equal(await play(film), true);
    const seen = [];
    await app.waitFor(async () => {
      const at = Number(await property('time-pos'));
      if (Number.isFinite(at)) seen.push(at);
      return at >= saved.progress_seconds - 1;
    }, { what: 'the film resuming where it stopped', timeoutMs: 30_000 });
    const onTheWay = seen.filter((at) => at >= 3 && at < saved.progress_seconds - 1);
    assert.deepEqual(onTheWay, [], `positions seen before the resume: ${seen.join(', ')}`);
    await app.execute(async () => window.__kemraAutomation.appRoot.stop());

    // A programme that started an hour ago, an hour long: the request starts 2 minutes earlier and lasts 65.
    const stream = `${xtream.url}/live/${encodeURIComponent(username)}/${encodeURIComponent(password)}/101.ts`;
    await app.execute(sql([
      ['execute', 'INSERT OR REPLACE INTO channels (stream_id, source_id, category_ids, name, enabled, direct_url, xtream_stream_id, epg_channel_id, tv_archive) VALUES ($1, $2, $3, $4, 1, $5, $6, $7, 1)',
        ['e2e-xt_101', 'e2e-xt', '["1"]', 'News 24', stream, '101', 'news24.example']],
    ]));
    const startMs = Math.floor((Date.now() - 3_600_000) / 60_000) * 60_000;
    await app.execute(async (from) => window.__kemraAutomation.appRoot.playCatchup('e2e-xt_101', 'Morning News', from, 60), startMs);
    const asked = await app.waitFor(() => xtream.xtream.requests.find((entry) => entry.path.startsWith('/timeshift/')), {
      what: 'the timeshift request', timeoutMs: 30_000,
    });
    const begin = new Date(startMs - 2 * 60_000);
    const pad = (n) => String(n).padStart(2, '0');
    const utc = `${begin.getUTCFullYear()}-${pad(begin.getUTCMonth() + 1)}-${pad(begin.getUTCDate())}:${pad(begin.getUTCHours())}-${pad(begin.getUTCMinutes())}`;
    assert.equal(asked.path, `/timeshift/${encodeURIComponent(username)}/${encodeURIComponent(password)}/65/${utc}/101.ts`);
  } finally {
    await app.close();
    await Promise.all([media.close(), xtream.close()]);
  }
});
