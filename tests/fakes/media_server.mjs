// A loopback media server for playback tests and benches. Small clips are
// made once at start with ffmpeg's lavfi sources (nothing large is
// committed); each has a distinct test pattern and tone so a test can tell
// which one plays. Routes:
//   /clips/<name>.ts            the whole MPEG-TS clip at once
//   /hls/<name>/index.m3u8      the clip as an HLS playlist with 2 s segments
//   /hls/<name>/master.m3u8     a master playlist of index.m3u8 with an English WebVTT subtitle
//                               rendition (subs.m3u8, one cue over the whole clip in subs.vtt)
//   /live/<name>.ts             the clip paced at real time, held open once `stall(name)` is called
//   /hold/<name>.ts             a first piece of the clip, then the connection is held open
//   /status/<code>/<anything>   an empty answer with that status (404, 403)
//   /vod/movie.mkv              with `movie`: a Matroska film with English and German audio (in that
//                               order, English the default) and English and French subtitles, served
//                               with byte ranges so the player can seek
// With codec 'h264' the clips are H.264 / AAC (what a browser's media source
// plays, through an in-page HLS player) instead of MPEG-2 / MP2; `size` and
// `rate` set the picture size and frame rate. It has its own HTTP server so
// that bodies can be streamed and held; every requested path is recorded.

import { execFileSync } from 'node:child_process';
import http from 'node:http';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { runWhenMain } from './serve.mjs';

const PATTERNS = ['testsrc2', 'smptebars', 'rgbtestsrc', 'testsrc'];
const PACE_TICK_MS = 100;
const HOLD_BYTES = 96 * 1024;
const ALLOWED_STATUS = new Set([403, 404]);

const ENCODERS = {
  mpeg2: ['-c:v', 'mpeg2video', '-q:v', '8', '-c:a', 'mp2', '-b:a', '64k'],
  h264: [
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-sc_threshold', '0',
    '-c:a', 'aac', '-b:a', '64k', '-ac', '2',
  ],
};

// A key frame every second, so every 2 s segment starts with one.
function lavfiInputs(index, { seconds, codec, size, rate }) {
  const encoder = ENCODERS[codec];
  if (!encoder) throw new Error(`no clip codec "${codec}"`);
  return [
    '-f', 'lavfi', '-i', `${PATTERNS[index % PATTERNS.length]}=size=${size}:rate=${rate}:duration=${seconds}`,
    '-f', 'lavfi', '-i', `sine=frequency=${440 + index * 110}:duration=${seconds}`,
    ...encoder, '-g', String(rate),
  ];
}

function makeClip(folder, name, index, format) {
  const file = join(folder, `${name}.ts`);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...lavfiInputs(index, format), '-f', 'mpegts', file]);
  return readFileSync(file);
}

// The playlist and its segments, by file name: the clip made before, cut
// at its key frames without coding it again.
function makeHls(folder, name, seconds) {
  const dir = join(folder, `hls-${name}`);
  execFileSync('mkdir', ['-p', dir]);
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-y', '-i', join(folder, `${name}.ts`), '-c', 'copy',
    '-f', 'hls', '-hls_time', '2', '-hls_list_size', '0', '-hls_playlist_type', 'vod',
    '-hls_segment_filename', join(dir, 'seg%03d.ts'), join(dir, 'index.m3u8'),
  ]);
  const files = new Map(readdirSync(dir).map((file) => [file, readFileSync(join(dir, file))]));
  for (const [file, text] of Object.entries(subtitledHls(seconds))) files.set(file, Buffer.from(text));
  return files;
}

const clock = (total) => {
  const pad = (n) => String(n).padStart(2, '0');
  return `${pad(Math.floor(total / 3600))}:${pad(Math.floor(total / 60) % 60)}:${pad(total % 60)}.000`;
};

// The master playlist and its subtitle rendition, beside the clip's own playlist.
function subtitledHls(seconds) {
  return {
    'master.m3u8': '#EXTM3U\n'
      + '#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="subs",NAME="English",LANGUAGE="en",DEFAULT=YES,AUTOSELECT=YES,URI="subs.m3u8"\n'
      + '#EXT-X-STREAM-INF:BANDWIDTH=800000,SUBTITLES="subs"\nindex.m3u8\n',
    'subs.m3u8': `#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:${seconds}\n#EXT-X-MEDIA-SEQUENCE:0\n`
      + `#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:${seconds}.0,\nsubs.vtt\n#EXT-X-ENDLIST\n`,
    'subs.vtt': `WEBVTT\n\n00:00:00.000 --> ${clock(seconds)}\nEnglish subtitle\n\n`,
  };
}

const TYPES = { ts: 'video/mp2t', m3u8: 'application/vnd.apple.mpegurl', mkv: 'video/x-matroska', vtt: 'text/vtt' };

// One cue spanning the whole film, so a selected subtitle always shows.
const srt = (text, seconds) => `1\n00:00:00,000 --> 00:${String(Math.floor(seconds / 60)).padStart(2, '0')}:${String(seconds % 60).padStart(2, '0')},000\n${text}\n\n`;

function makeMovie(folder, seconds) {
  const english = join(folder, 'eng.srt');
  const french = join(folder, 'fre.srt');
  writeFileSync(english, srt('English subtitle', seconds));
  writeFileSync(french, srt('Sous-titre français', seconds));
  const file = join(folder, 'movie.mkv');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-y',
    '-f', 'lavfi', '-i', `testsrc2=size=320x180:rate=25:duration=${seconds}`,
    '-f', 'lavfi', '-i', `sine=frequency=440:duration=${seconds}`,
    '-f', 'lavfi', '-i', `sine=frequency=660:duration=${seconds}`,
    '-i', english, '-i', french,
    '-map', '0:v', '-map', '1:a', '-map', '2:a', '-map', '3:s', '-map', '4:s',
    '-c:v', 'mpeg2video', '-q:v', '8', '-g', '25', '-c:a', 'mp2', '-b:a', '64k', '-c:s', 'srt',
    '-metadata:s:a:0', 'language=eng', '-metadata:s:a:1', 'language=ger',
    '-metadata:s:s:0', 'language=eng', '-metadata:s:s:1', 'language=fre',
    '-disposition:a:0', 'default', '-disposition:a:1', '0', '-disposition:s:0', '0', '-disposition:s:1', '0',
    file,
  ]);
  return readFileSync(file);
}

// A whole body, or the part a "bytes=a-b" range asks for.
function sendRange(req, res, body, type) {
  const match = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range ?? '');
  if (!match || (match[1] === '' && match[2] === '')) {
    res.writeHead(200, { 'Content-Type': type, 'Content-Length': String(body.length), 'Accept-Ranges': 'bytes' });
    res.end(body);
    return;
  }
  const start = match[1] === '' ? Math.max(0, body.length - Number(match[2])) : Number(match[1]);
  const end = match[1] === '' || match[2] === '' ? body.length - 1 : Math.min(body.length - 1, Number(match[2]));
  if (start >= body.length || start > end) {
    res.writeHead(416, { 'Content-Range': `bytes */${body.length}` });
    res.end();
    return;
  }
  res.writeHead(206, {
    'Content-Type': type, 'Content-Length': String(end - start + 1), 'Accept-Ranges': 'bytes',
    'Content-Range': `bytes ${start}-${end}/${body.length}`,
  });
  res.end(body.subarray(start, end + 1));
}

/**
 * Serves the named clips -> {url, clipUrl(name), hlsUrl(name), subtitledHlsUrl(name), liveUrl(name), holdUrl(name),
 * statusUrl(code, name), movieUrl, stall(name), requests, close()}.
 */
export async function startMediaServer({
  clips = ['one', 'two'], seconds = 30, hls = false, movie = false, codec = 'mpeg2', size = '320x180', rate = 25,
} = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'kemra-media-'));
  const bodies = new Map();
  const playlists = new Map();
  let movieBody = null;
  try {
    const format = { seconds, codec, size, rate };
    clips.forEach((name, index) => {
      bodies.set(name, makeClip(folder, name, index, format));
      if (hls) playlists.set(name, makeHls(folder, name, seconds));
    });
    if (movie) movieBody = makeMovie(folder, seconds);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }

  const requests = [];
  const stalled = new Set();
  const sockets = new Set();
  const timers = new Set();

  const sendWhole = (res, body, type) => {
    res.writeHead(200, { 'Content-Type': type, 'Content-Length': String(body.length) });
    res.end(body);
  };

  // Real-time pace: the clip's bytes spread over its length; a stalled stream
  // stops sending and keeps the connection open.
  const sendPaced = (res, name, body) => {
    res.writeHead(200, { 'Content-Type': TYPES.ts });
    const perTick = Math.max(1, Math.ceil(body.length / ((seconds * 1000) / PACE_TICK_MS)));
    let offset = 0;
    // A little ahead of real time, as a live server keeps a segment ready.
    const head = Math.min(body.length, perTick * 20);
    res.write(body.subarray(0, head));
    offset = head;
    const timer = setInterval(() => {
      if (res.destroyed) {
        clearInterval(timer);
        timers.delete(timer);
        return;
      }
      if (stalled.has(name)) return;
      const next = Math.min(body.length, offset + perTick);
      res.write(body.subarray(offset, next));
      offset = next;
      if (offset >= body.length) {
        clearInterval(timer);
        timers.delete(timer);
        res.end();
      }
    }, PACE_TICK_MS);
    timers.add(timer);
  };

  const server = http.createServer((req, res) => {
    const path = new URL(req.url, 'http://127.0.0.1').pathname;
    requests.push(path);
    let match;
    if ((match = /^\/clips\/([\w-]+)\.ts$/.exec(path)) && bodies.has(match[1])) {
      sendWhole(res, bodies.get(match[1]), TYPES.ts);
    } else if ((match = /^\/hls\/([\w-]+)\/([\w-]+\.(m3u8|ts|vtt))$/.exec(path)) && playlists.get(match[1])?.has(match[2])) {
      sendWhole(res, playlists.get(match[1]).get(match[2]), TYPES[match[3]]);
    } else if ((match = /^\/live\/([\w-]+)\.ts$/.exec(path)) && bodies.has(match[1])) {
      sendPaced(res, match[1], bodies.get(match[1]));
    } else if ((match = /^\/hold\/([\w-]+)\.ts$/.exec(path)) && bodies.has(match[1])) {
      res.writeHead(200, { 'Content-Type': TYPES.ts });
      res.write(bodies.get(match[1]).subarray(0, HOLD_BYTES));
    } else if (path === '/vod/movie.mkv' && movieBody) {
      sendRange(req, res, movieBody, TYPES.mkv);
    } else if ((match = /^\/status\/(\d{3})\//.exec(path)) && ALLOWED_STATUS.has(Number(match[1]))) {
      res.writeHead(Number(match[1]), { 'Content-Type': 'text/plain' });
      res.end(http.STATUS_CODES[match[1]]);
    } else {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
    }
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  const url = `http://127.0.0.1:${port}`;
  return {
    port,
    url,
    requests,
    clipUrl: (name) => `${url}/clips/${name}.ts`,
    hlsUrl: (name) => `${url}/hls/${name}/index.m3u8`,
    subtitledHlsUrl: (name) => `${url}/hls/${name}/master.m3u8`,
    liveUrl: (name) => `${url}/live/${name}.ts`,
    holdUrl: (name) => `${url}/hold/${name}.ts`,
    statusUrl: (code, name = 'stream') => `${url}/status/${code}/${name}.ts`,
    movieUrl: `${url}/vod/movie.mkv`,
    stall: (name) => stalled.add(name),
    close: () => new Promise((resolve) => {
      for (const timer of timers) clearInterval(timer);
      for (const socket of sockets) socket.destroy();
      server.close(() => resolve());
    }),
  };
}

await runWhenMain(import.meta.url, startMediaServer);
