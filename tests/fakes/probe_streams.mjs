// A loopback server of live channels for the stream probes' end-to-end test
// and benchmark. One 1920x1080 25 fps H.264 clip with AAC stereo audio is made
// at start with ffmpeg's lavfi sources (nothing large is committed). Routes:
//   /live/<name>.ts        the clip at its own rate, looped without end, until the client leaves or
//                          `end(name)` is called (open answers finish, later requests get 404)
//   /status/<code>/<name>  an empty answer with that status (404, 403, 451, 500)
//   /drm/<name>.m3u8       an HLS playlist with a Widevine key tag
//   /aes/<name>.m3u8       an HLS playlist whose key is plain AES-128 (alive)
// Every requested path is recorded.

import { execFileSync } from 'node:child_process';
import http from 'node:http';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const CLIP_SECONDS = 6;
export const CLIP_VIDEO_KBPS = 3000;
const TICK_MS = 100;

function makeClip() {
  const folder = mkdtempSync(join(tmpdir(), 'kemra-probe-streams-'));
  try {
    const file = join(folder, 'full_hd.ts');
    execFileSync('ffmpeg', [
      '-hide_banner', '-loglevel', 'error', '-y',
      '-f', 'lavfi', '-i', `testsrc2=size=1920x1080:rate=25:duration=${CLIP_SECONDS}`,
      '-f', 'lavfi', '-i', `sine=frequency=440:sample_rate=48000:duration=${CLIP_SECONDS}`,
      '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '25',
      '-b:v', `${CLIP_VIDEO_KBPS}k`, '-minrate', `${CLIP_VIDEO_KBPS}k`, '-maxrate', `${CLIP_VIDEO_KBPS}k`,
      '-bufsize', `${CLIP_VIDEO_KBPS / 2}k`, '-x264-params', 'nal-hrd=cbr',
      '-c:a', 'aac', '-ac', '2', '-b:a', '128k', '-f', 'mpegts', file,
    ]);
    return readFileSync(file);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const PLAYLISTS = {
  drm: '#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI="data:text/plain;base64,AAAA",KEYFORMAT="urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed"\n#EXTINF:2,\nseg0.ts\n',
  aes: '#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-KEY:METHOD=AES-128,URI="key.bin"\n#EXTINF:2,\nseg0.ts\n',
};

/** Starts the server -> {url, liveUrl(name), statusUrl(code, name), drmUrl(name), aesUrl(name), end(name), requests, close()}. */
export async function startProbeStreams() {
  const clip = makeClip();
  const perTick = Math.ceil(clip.length / ((CLIP_SECONDS * 1000) / TICK_MS));
  const requests = [];
  const sockets = new Set();
  const timers = new Set();
  const ended = new Set();

  const sendLive = (res, name) => {
    if (ended.has(name)) {
      res.writeHead(404, { 'Content-Length': '0' });
      return res.end();
    }
    res.writeHead(200, { 'Content-Type': 'video/mp2t' });
    let offset = 0;
    const tick = () => {
      if (res.destroyed) return;
      if (ended.has(name)) {
        res.end();
        return;
      }
      const end = offset + perTick;
      res.write(clip.subarray(offset, Math.min(end, clip.length)));
      offset = end >= clip.length ? 0 : end;
      const timer = setTimeout(() => {
        timers.delete(timer);
        tick();
      }, TICK_MS);
      timers.add(timer);
    };
    tick();
  };

  const server = http.createServer((req, res) => {
    const path = new URL(req.url, 'http://localhost').pathname;
    requests.push(path);
    let match;
    if (path.startsWith('/live/')) return sendLive(res, path.slice('/live/'.length).replace(/\.ts$/, ''));
    if ((match = /^\/status\/(\d{3})\//.exec(path))) {
      res.writeHead(Number(match[1]), { 'Content-Length': '0' });
      return res.end();
    }
    if ((match = /^\/(drm|aes)\//.exec(path))) {
      res.writeHead(200, { 'Content-Type': 'application/vnd.apple.mpegurl' });
      return res.end(PLAYLISTS[match[1]]);
    }
    res.writeHead(404, { 'Content-Length': '0' });
    res.end();
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}`;
  return {
    url,
    liveUrl: (name) => `${url}/live/${name}.ts`,
    statusUrl: (code, name) => `${url}/status/${code}/${name}`,
    drmUrl: (name) => `${url}/drm/${name}.m3u8`,
    aesUrl: (name) => `${url}/aes/${name}.m3u8`,
    end: (name) => ended.add(name),
    requests,
    close: () => new Promise((resolve) => {
      for (const timer of timers) clearTimeout(timer);
      for (const socket of sockets) socket.destroy();
      server.close(resolve);
    }),
  };
}
