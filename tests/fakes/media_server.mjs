// A loopback media server for playback tests: small MPEG-TS clips made at
// start with ffmpeg's lavfi sources (nothing large is committed), served as
// /clips/<name>.ts. Each clip has a distinct test pattern and tone so a test
// can tell which one plays; the fake records every path it was asked for.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serve, runWhenMain } from './serve.mjs';

const PATTERNS = ['testsrc2', 'smptebars', 'rgbtestsrc', 'testsrc'];

function makeClip(folder, name, index, seconds) {
  const file = join(folder, `${name}.ts`);
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-y',
    '-f', 'lavfi', '-i', `${PATTERNS[index % PATTERNS.length]}=size=320x180:rate=25:duration=${seconds}`,
    '-f', 'lavfi', '-i', `sine=frequency=${440 + index * 110}:duration=${seconds}`,
    '-c:v', 'mpeg2video', '-q:v', '8', '-c:a', 'mp2', '-b:a', '64k', '-f', 'mpegts', file,
  ]);
  return readFileSync(file);
}

/** Serves the named clips -> {url(name), requests, close()}. */
export async function startMediaServer({ clips = ['one', 'two'], seconds = 30 } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'kemra-media-'));
  const bodies = new Map();
  try {
    clips.forEach((name, index) => bodies.set(name, makeClip(folder, name, index, seconds)));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  const requests = [];
  const fake = {
    handle({ path }) {
      requests.push(path);
      const match = /^\/clips\/([\w-]+)\.ts$/.exec(path);
      const body = match ? bodies.get(match[1]) : undefined;
      if (!body) return { status: 404, headers: { 'Content-Type': 'text/plain' }, body: 'not found' };
      return { status: 200, headers: { 'Content-Type': 'video/mp2t', 'Content-Length': String(body.length) }, body };
    },
  };
  const server = await serve(fake);
  return { ...server, requests, clipUrl: (name) => `${server.url}/clips/${name}.ts` };
}

await runWhenMain(import.meta.url, startMediaServer);
