// A loopback stand-in for the two metadata services the settings check keys
// against:
//   /3/configuration       TMDB: 200 with a configuration for "Bearer <a good token>", else 401
//   /<key>/isValid         RPDB: {"valid": true} for a good key, {"valid": false} otherwise
// Every request path is recorded (as sent, still percent-encoded).
import { runWhenMain, serve } from './serve.mjs';

export function createMetadataServer({ tmdbTokens = ['good-token'], rpdbKeys = ['t1-good', 't3-good', 'plain-good'] } = {}) {
  const fake = {
    origin: '',
    paths: [],
    handle({ path, headers }) {
      fake.paths.push(path);
      const json = (status, value) => ({ status, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) });
      if (path === '/3/configuration') {
        const token = /^Bearer (.+)$/.exec(headers.authorization ?? '')?.[1];
        return tmdbTokens.includes(token)
          ? json(200, { images: { secure_base_url: `${fake.origin}/images/` } })
          : json(401, { status_code: 7, status_message: 'Invalid API key: You must be granted a valid key.' });
      }
      const rpdb = /^\/([^/]+)\/isValid$/.exec(path);
      if (rpdb) return json(200, { valid: rpdbKeys.includes(decodeURIComponent(rpdb[1])) });
      return { status: 404, headers: {}, body: 'not found' };
    },
  };
  return fake;
}

export async function startMetadataServer(options) {
  const fake = createMetadataServer(options);
  const server = await serve(fake);
  return Object.assign(fake, { close: server.close, port: server.port });
}

await runWhenMain(import.meta.url, () => startMetadataServer());
