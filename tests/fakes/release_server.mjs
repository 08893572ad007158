// A loopback stand-in for the program's release feed. It signs a package with
// a throw-away minisign key of its own (Debian's `minisign`) and serves:
//   GET /releases/latest/download/latest.json   the release document, by `fake.feed`:
//     "same"          the running version (2.5.6): nothing to update
//     "newer"         `version` with its notes, the package and its signature
//     "badSignature"  `version`, the package and the signature of other bytes
//     "missing"       404
//     "noLength"      as "newer", the package sent without a Content-Length
//   GET /download/kemra          the package, with its length
//   GET /download/kemra-chunked  the package, without one
// `fake.key` is the public key as the program takes it (the Base64 text of
// the public-key file); every request is recorded with its path.
//
// Run alone, `node release_server.mjs '{"package": "<file>", "version": "9.9.9"}'`
// signs that file, serves it and prints the two build options that point a
// build at it.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { serve } from './serve.mjs';

export const RUNNING_VERSION = '2.5.6';
export const FEED_PATH = '/releases/latest/download/latest.json';
export const DEFAULT_NOTES = '## What changed\n- **Faster start** - the guide opens at once\n- Fixed the tray menu';

/** A throw-away key pair signing `bytes` -> {key (Base64 key file), signature, otherSignature} */
export function signRelease(bytes) {
  const folder = mkdtempSync(join(tmpdir(), 'kemra-release-'));
  try {
    const run = (args) => execFileSync('minisign', args, { stdio: ['ignore', 'ignore', 'pipe'] });
    run(['-G', '-f', '-W', '-p', join(folder, 'k.pub'), '-s', join(folder, 'k.key')]);
    const signed = (name, content) => {
      writeFileSync(join(folder, name), content);
      run(['-S', '-s', join(folder, 'k.key'), '-m', join(folder, name), '-x', join(folder, `${name}.minisig`)]);
      return readFileSync(join(folder, `${name}.minisig`)).toString('base64');
    };
    return {
      key: readFileSync(join(folder, 'k.pub')).toString('base64'),
      signature: signed('kemra', bytes),
      otherSignature: signed('other', Buffer.concat([Buffer.from(bytes), Buffer.from('tampered')])),
    };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

export function createReleaseServer({ packageBytes, version = '2.6.0', notes = DEFAULT_NOTES, feed = 'newer' } = {}) {
  const bytes = Buffer.from(packageBytes ?? '#!/bin/sh\nexit 0\n');
  const signing = signRelease(bytes);
  const fake = {
    origin: '',
    requests: [],
    feed,
    key: signing.key,
    handle({ method, path }) {
      fake.requests.push({ method, path });
      if (method !== 'GET') return { status: 405, headers: {}, body: '' };
      if (path === FEED_PATH) return fake.document();
      if (path === '/download/kemra') {
        return { status: 200, headers: { 'Content-Type': 'application/octet-stream', 'Content-Length': bytes.length }, body: bytes };
      }
      if (path === '/download/kemra-chunked') {
        // Sent in pieces over a moment, so the progress shows before the end.
        return { status: 200, headers: { 'Content-Type': 'application/octet-stream' }, body: bytes, bodyDelayMs: 400 };
      }
      return { status: 404, headers: {}, body: 'not found' };
    },
    document() {
      if (fake.feed === 'missing') return { status: 404, headers: {}, body: 'not found' };
      const same = fake.feed === 'same';
      const entry = {
        url: `${fake.origin}${fake.feed === 'noLength' ? '/download/kemra-chunked' : '/download/kemra'}`,
        signature: fake.feed === 'badSignature' ? signing.otherSignature : signing.signature,
      };
      const document = {
        version: same ? RUNNING_VERSION : version,
        notes: same ? '' : notes,
        pub_date: '2026-12-01T12:00:00Z',
        platforms: { 'linux-x86_64': entry },
      };
      return { status: 200, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(document) };
    },
  };
  return fake;
}

/** Serves a fresh fake -> {fake, port, url, close}. */
export async function startReleaseServer(options = {}) {
  const fake = createReleaseServer(options);
  const server = await serve(fake);
  return { fake, ...server };
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  const options = process.argv[2] ? JSON.parse(process.argv[2]) : {};
  const packageBytes = options.package ? readFileSync(options.package) : undefined;
  const { fake, port, url } = await startReleaseServer({ ...options, packageBytes });
  process.stdout.write(`PORT=${port}\n`);
  process.stdout.write(`-DKEMRA_UPDATE_FEED_URL=${url}/ -DKEMRA_UPDATE_PUBLIC_KEY=${fake.key}\n`);
}
