// End to end: the real program's TV-show commands against a loopback TVmaze.
// The page searches, tracks the running show (its episodes are stored at
// once), reads this month from the calendar, switches auto-add on and gets
// tonight's and tomorrow's episodes handed over with the show's reminder values.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { callFromPage as call, startKemra, waitForLibrarySchema } from './harness.mjs';
import { SHOW_ID, episodesOf, startTvmazeServer } from '../fakes/tvmaze_server.mjs';

const binary = process.env.KEMRA_BINARY;

test('tracked TV shows: search, tracking, the month calendar and the watchlist hand-over', { timeout: 120_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const tvmaze = await startTvmazeServer();
  const app = await startKemra({ binary, endpoints: { tvmaze: tvmaze.url } });
  try {
    await waitForLibrarySchema(app);
    await app.waitFor(async () => !(await call(app, 'get_tracked_shows', {})).error, { what: 'the DVR state' });

    const search = await call(app, 'search_tvmaze', { query: 'kitchen & co' });
    assert.ok(search.answer, JSON.stringify(search));
    assert.equal(search.answer.length, 1);
    const [hit] = search.answer;
    assert.deepEqual([hit.score, hit.show.id, hit.show.name, hit.show.network], [0.9, SHOW_ID, 'Kitchen Nights', { name: 'Loopback One' }]);
    assert.ok(tvmaze.targets.includes('/search/shows?q=kitchen & co'));

    const details = await call(app, 'get_show_details_with_episodes', { tvmazeId: SHOW_ID });
    assert.equal(details.answer.details.average_runtime, 55);
    assert.equal(details.answer.details.web_channel, null);
    assert.equal(details.answer.episodes.length, 4);

    const added = await call(app, 'add_tv_favorite', {
      tvmazeId: SHOW_ID, showName: hit.show.name, showImage: hit.show.image.medium, channelName: 'Loopback One', channelId: null, status: 'Running',
    });
    assert.deepEqual(added, { answer: null });
    const tracked = (await call(app, 'get_tracked_shows', {})).answer;
    assert.deepEqual(tracked.map((show) => [show.tvmaze_id, show.show_name, show.status, show.auto_add_to_watchlist]),
      [[SHOW_ID, 'Kitchen Nights', 'Running', false]]);

    const [yesterday, today, tomorrow] = episodesOf();
    const months = [...new Set([yesterday, today, tomorrow].map((episode) => episode.airdate.slice(0, 7)))];
    const calendar = [];
    for (const month of months) calendar.push(...(await call(app, 'get_calendar_episodes', { month })).answer);
    assert.deepEqual(calendar.map((episode) => episode.tvmaze_episode_id), [1001, 1002, 1003]);
    assert.deepEqual([calendar[2].show_name, calendar[2].channel_name], ['Kitchen Nights', 'Loopback One']);

    const settings = {
      tvmazeId: SHOW_ID, autoAddToWatchlist: true, watchlistReminderEnabled: true, watchlistReminderMinutes: 10,
      watchlistAutoswitchEnabled: true, watchlistAutoswitchSeconds: 20,
    };
    assert.deepEqual(await call(app, 'update_show_watchlist_settings', settings), { answer: null });
    const before = Date.now();
    const synced = await call(app, 'sync_tvmaze_shows', {});
    const after = Date.now();
    assert.ok(synced.answer, JSON.stringify(synced));
    assert.equal(synced.answer.synced_count, 1);
    const handed = (episode) => ({
      tvmaze_id: SHOW_ID, episode_id: episode.id, show_name: 'Kitchen Nights', episode_name: episode.name, season: 1,
      episode: episode.number, airdate: episode.airdate, airtime: episode.airtime, airstamp: episode.airstamp, runtime: episode.runtime,
      channel_id: null, reminder_enabled: true, reminder_minutes: 10, autoswitch_enabled: true, autoswitch_seconds: 20,
      channel_name: 'Loopback One',
    });
    // Tonight's episode is handed over until its air instant; a pass that
    // straddles that instant may go either way.
    const tonight = Date.parse(today.airstamp);
    const expected = [handed(today), handed(tomorrow)];
    if (tonight <= before) expected.shift();
    if (tonight > after || tonight <= before) assert.deepEqual(synced.answer.episodes_to_add, expected);
    assert.equal(synced.answer.watchlist_added_count, synced.answer.episodes_to_add.length);
    assert.deepEqual(synced.answer.episodes_to_add.at(-1), handed(tomorrow));

    const missing = await call(app, 'get_episode_details', { tvmazeEpisodeId: 9 });
    assert.equal(missing.error, `HTTP status 404 for url (${tvmaze.url}/episodes/9)`);
  } finally {
    await app.close();
    await tvmaze.close();
  }
});
