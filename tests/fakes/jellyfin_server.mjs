// A loopback Jellyfin server for the embed's tests and benchmark (Debian
// packages no Jellyfin server). It records every request with its headers and
// body and answers what the integration relies on, optionally under a
// reverse-proxy prefix (`prefix: '/jellyfin'`):
//   POST /Users/AuthenticateByName        {Username, Pw}: a token and the user; 401 on a wrong Pw
//   POST /Sessions/Playing[/Progress|/Stopped]   204, recorded for the test to read
//   GET  /Users/<user>/Items/<id>         the item record (with Chapters when Fields asks for them)
//   GET  /Items/<id>                      the item record
//   GET  /Shows/<id>/Episodes             the series' episodes (more than 150)
//   POST /Items/<id>/PlaybackInfo         media sources with audio and subtitle streams
//   GET  /Items/<id>/Images/Primary       a small PNG poster
//   GET  /Videos/<id>/stream              a two-minute MPEG-TS clip (made with ffmpeg at the start), long
//                                         enough not to end by itself while a test runs on a loaded machine
//   GET  /web/...                         a small web client (tests/fakes/jellyfin_web/)
// Items: a movie, a series with its episodes and a live channel (ITEMS below).

import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { runWhenMain, serve } from './serve.mjs';

const WEB_FOLDER = join(dirname(fileURLToPath(import.meta.url)), 'jellyfin_web');
const WEB_TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css' };
const EPISODE_COUNT = 160;
// A 1x1 transparent PNG.
const POSTER = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=',
  'base64',
);

export const USER = { id: '5f0e2d1c3b4a59687766554433221100', name: 'alice', password: 'opensesame' };
export const TOKEN = '0123456789abcdef0123456789abcdef';
export const ITEMS = {
  movie: 'a1b2c3d4e5f60718293a4b5c6d7e8f90',
  series: 'b1b2c3d4e5f60718293a4b5c6d7e8f90',
  live: 'c1b2c3d4e5f60718293a4b5c6d7e8f90',
};

const episodeId = (n) => `e${n.toString(16).padStart(31, '0')}`;

function episodes() {
  const list = [];
  for (let n = 1; n <= EPISODE_COUNT; n += 1) {
    list.push({
      Id: episodeId(n), Name: `Episode ${n}`, Type: 'Episode', SeriesId: ITEMS.series, SeriesName: 'The  Long  Show',
      IndexNumber: ((n - 1) % 20) + 1, ParentIndexNumber: Math.floor((n - 1) / 20) + 1,
      Overview: `Overview  of  episode ${n}.  Two  spaces  everywhere.`, CommunityRating: 7.5,
      PremiereDate: '2020-01-01T00:00:00.0000000Z', UserData: { PlaybackPositionTicks: n === 1 ? 600000000 : 0 },
    });
  }
  return list;
}

function record(id, withChapters) {
  const chapters = [{ StartPositionTicks: 0, Name: 'Opening' }, { StartPositionTicks: 300000000, Name: 'Middle' }];
  if (id === ITEMS.movie)
    return { Id: id, Name: 'A  Film', Type: 'Movie', ProductionYear: 1999, ProviderIds: { Imdb: 'tt0000001', Tmdb: '11' },
      UserData: { PlaybackPositionTicks: 0 }, ...(withChapters ? { Chapters: chapters } : {}) };
  if (id === ITEMS.series)
    return { Id: id, Name: 'The  Long  Show', Type: 'Series', ProductionYear: 2020, ProviderIds: { Tvdb: '42' } };
  if (id === ITEMS.live)
    return { Id: id, Name: 'News Live', Type: 'TvChannel', ChannelNumber: '1' };
  const episode = episodes().find((e) => e.Id === id);
  if (episode) return { ...episode, ...(withChapters ? { Chapters: chapters } : {}) };
  return null;
}

function playbackInfo(id) {
  const live = id === ITEMS.live;
  return {
    MediaSources: [{
      Id: id, IsInfiniteStream: live, ...(live ? { LiveStreamId: `live-${id}` } : {}),
      MediaStreams: [
        { Index: 0, Type: 'Video', Codec: 'mpeg2video' },
        { Index: 1, Type: 'Audio', Codec: 'mp2', Language: 'eng', DisplayTitle: 'English', IsDefault: true },
        { Index: 2, Type: 'Audio', Codec: 'mp2', Language: 'ger', DisplayTitle: 'Deutsch', IsDefault: false },
        { Index: 3, Type: 'Subtitle', Codec: 'subrip', Language: 'eng', DisplayTitle: 'English', IsExternal: false },
        { Index: 4, Type: 'Subtitle', Codec: 'webvtt', Language: 'fre', DisplayTitle: 'Français', IsExternal: true,
          DeliveryUrl: `/Videos/${id}/${id}/Subtitles/4/0/Stream.vtt` },
      ],
    }],
    PlaySessionId: `fake-session-${id}`,
  };
}

async function makeClip() {
  const folder = mkdtempSync(join(tmpdir(), 'kemra-jellyfin-clip-'));
  try {
    const file = join(folder, 'clip.ts');
    await promisify(execFile)('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i',
      'testsrc2=size=320x180:rate=10:duration=120', '-f', 'lavfi', '-i', 'sine=frequency=550:duration=120',
      '-c:v', 'mpeg2video', '-q:v', '12', '-g', '10', '-c:a', 'mp2', '-b:a', '32k', '-f', 'mpegts', file]);
    return readFileSync(file);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const json = (body, status = 200) => ({ status, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });

/** A Jellyfin server on loopback -> {url, base, requests, reports(), close}. */
export async function startJellyfinServer({ prefix = '' } = {}) {
  const requests = [];
  // Made before the server answers anything: made on demand, it would hold up every answer while ffmpeg runs.
  const clip = await makeClip();
  const fake = {
    origin: '',
    handle(request) {
      requests.push(request);
      if (!request.path.startsWith(prefix)) return { status: 404, body: '' };
      const path = request.path.slice(prefix.length) || '/';
      let match;
      if (request.method === 'POST' && path === '/Users/AuthenticateByName') {
        let login = {};
        try { login = JSON.parse(request.body); } catch { /* answered as a wrong login */ }
        if (login.Username !== USER.name || login.Pw !== USER.password) return { status: 401, body: 'Error processing request.' };
        return json({ AccessToken: TOKEN, ServerId: 'fakeserver', User: { Id: USER.id, Name: USER.name } });
      }
      if (request.method === 'POST' && /^\/Sessions\/Playing(\/Progress|\/Stopped)?$/.test(path)) return { status: 204, body: '' };
      if ((match = /^\/Users\/[\w-]+\/Items\/([\w-]+)$/.exec(path)) || (match = /^\/Items\/([\w-]+)$/.exec(path))) {
        const item = record(match[1], (request.query.Fields ?? '').includes('Chapters'));
        return item ? json(item) : { status: 404, body: '' };
      }
      if ((match = /^\/Shows\/([\w-]+)\/Episodes$/.exec(path)) && match[1] === ITEMS.series) {
        const items = episodes();
        return json({ Items: items, TotalRecordCount: items.length, StartIndex: 0 });
      }
      if ((match = /^\/Items\/([\w-]+)\/PlaybackInfo$/.exec(path)) && record(match[1], false)) return json(playbackInfo(match[1]));
      if (/^\/Items\/[\w-]+\/Images\/Primary$/.test(path)) return { status: 200, headers: { 'Content-Type': 'image/png' }, body: POSTER };
      if (/^\/Videos\/[\w-]+\/stream(\.\w+)?$/.test(path)) {
        return { status: 200, headers: { 'Content-Type': 'video/mp2t' }, body: clip };
      }
      // As a real server does, its root leads to the web client.
      if (path === '/') return { status: 302, headers: { Location: `${prefix}/web/` }, body: '' };
      if (path === '/web' || path === '/web/') return webFile('index.html');
      if ((match = /^\/web\/([\w.-]+)$/.exec(path))) return webFile(match[1]);
      return { status: 404, body: '' };
    },
  };
  const server = await serve(fake);
  const base = `${server.url}${prefix}`;
  return {
    url: server.url,
    base,
    requests,
    // The session reports in arrival order, as {path, body}.
    reports: () => requests
      .filter((r) => r.method === 'POST' && r.path.startsWith(`${prefix}/Sessions/Playing`))
      .map((r) => ({ path: r.path.slice(prefix.length), headers: r.headers, body: JSON.parse(r.body || 'null') })),
    close: server.close,
  };
}

function webFile(name) {
  const type = WEB_TYPES[name.slice(name.lastIndexOf('.'))];
  if (!type) return { status: 404, body: '' };
  try {
    return { status: 200, headers: { 'Content-Type': type }, body: readFileSync(join(WEB_FOLDER, name)) };
  } catch {
    return { status: 404, body: '' };
  }
}

runWhenMain(import.meta.url, startJellyfinServer);
