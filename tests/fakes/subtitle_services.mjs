// A loopback stand-in for the two subtitle services, each under its own
// prefix of one server, so a test points the endpoints `opensubtitles` at
// `${origin}/os` and `subsource` at `${origin}/ss`:
//   OpenSubtitles (JSON, every call needs the consumer key in `Api-Key`)
//     POST   /os/api/v1/login      {username, password} -> {token, user, status}; a wrong pair is 401
//     DELETE /os/api/v1/logout     Bearer token          -> {message, status}; the token stops working
//     GET    /os/api/v1/subtitles  Bearer token, query   -> {total_count, total_pages, data}
//     POST   /os/api/v1/download   Bearer token, {file_id} -> {link, file_name, remaining}
//     GET    /os/files/<id>.srt                         -> the subtitle text the link names
//   SubSource (every call needs the key in `X-API-Key`; a wrong key is 401 {success: false})
//     GET /ss/api/v1/movies/search                     -> {success, data: [{movieId, title, year}]}
//     GET /ss/api/v1/subtitles?movieId=                 -> {success, data, pagination}
//     GET /ss/api/v1/subtitles/<id>/download            -> a ZIP holding "<id>.srt"
// `failNext(route, status)` makes the next call of a route ("POST /os/api/v1/login",
// "GET /ss/api/v1/subtitles", ...) answer that status (401, 410, 429, 503, ...)
// once. Every request is recorded with its route, query, headers and body.
import { deflateRawSync } from 'node:zlib';
import { runWhenMain, serve } from './serve.mjs';

export const CONSUMER_KEY = 'e2e0consumer0key0000000000000000';
export const OPENSUBTITLES_ACCOUNT = Object.freeze({ username: 'subfan', password: 'open sesame' });
export const SUBSOURCE_KEY = 'subsource-e2e-key';

export const SUBTITLE_TEXT = '1\n00:00:01,000 --> 00:00:03,000\nA line from the fake\n';

const json = (status, value) => ({ status, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) });

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) crc = CRC_TABLE[(crc ^ byte) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

/** A ZIP archive of deflated files: [[name, text], ...]. */
export function zipOf(files) {
  const locals = [];
  const directory = [];
  let offset = 0;
  for (const [name, text] of files) {
    const nameBytes = Buffer.from(name);
    const data = Buffer.from(text);
    const packed = deflateRawSync(data);
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(8, 8);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(packed.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    locals.push(local, nameBytes, packed);
    const header = Buffer.alloc(46);
    header.writeUInt32LE(0x02014b50, 0);
    header.writeUInt16LE(20, 4);
    header.writeUInt16LE(20, 6);
    header.writeUInt16LE(8, 10);
    header.writeUInt32LE(crc, 16);
    header.writeUInt32LE(packed.length, 20);
    header.writeUInt32LE(data.length, 24);
    header.writeUInt16LE(nameBytes.length, 28);
    header.writeUInt32LE(offset, 42);
    directory.push(header, nameBytes);
    offset += 30 + nameBytes.length + packed.length;
  }
  const directoryBytes = Buffer.concat(directory);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(files.length, 8);
  end.writeUInt16LE(files.length, 10);
  end.writeUInt32LE(directoryBytes.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directoryBytes, end]);
}

function parseBody(body) {
  if (!body) return {};
  try {
    return JSON.parse(body);
  } catch {
    return null;
  }
}

const FAILURE_TEXT = { 401: 'Unauthorized', 403: 'Forbidden', 410: 'Gone', 429: 'Too Many Requests', 503: 'Service Unavailable' };

export function createSubtitleServices({
  consumerKey = CONSUMER_KEY, account = OPENSUBTITLES_ACCOUNT, subsourceKey = SUBSOURCE_KEY,
} = {}) {
  const tokens = new Set();
  const failures = new Map();
  let tokenNumber = 0;

  const bearer = (headers) => /^Bearer (.+)$/.exec(headers.authorization ?? '')?.[1];

  function openSubtitles(route, { headers, query, body }) {
    if (headers['api-key'] !== consumerKey) return json(403, { message: 'You cannot consume this service', status: 403 });
    if (route === 'POST /os/api/v1/login') {
      const args = parseBody(body);
      if (!args || args.username !== account.username || args.password !== account.password) {
        return json(401, { message: 'Error, invalid username/password combination!', status: 401 });
      }
      tokenNumber += 1;
      const token = `os-token-${tokenNumber}`;
      tokens.add(token);
      return json(200, {
        user: { allowed_downloads: 100, level: 'Sub leecher', user_id: 4242, ext_installed: false, vip: false },
        token,
        status: 200,
      });
    }
    const token = bearer(headers);
    if (!tokens.has(token)) return json(401, { message: 'Invalid token', status: 401 });
    if (route === 'DELETE /os/api/v1/logout') {
      tokens.delete(token);
      return json(200, { message: 'token successfully destroyed', status: 200 });
    }
    if (route === 'GET /os/api/v1/subtitles') {
      const data = [1, 2].map((n) => ({
        id: String(9000 + n),
        type: 'subtitle',
        attributes: {
          subtitle_id: String(9000 + n),
          language: query.languages?.split(',')[0] || 'en',
          download_count: 100 * n,
          release: `Fake.Release.${n}`,
          files: [{ file_id: 7000 + n, file_name: `fake-${n}.srt` }],
          feature_details: { title: query.query || 'Fake Title', movie_name: query.query || 'Fake Title' },
        },
      }));
      return json(200, { total_count: data.length, total_pages: 1, data });
    }
    if (route === 'POST /os/api/v1/download') {
      const args = parseBody(body);
      if (!args?.file_id) return json(400, { message: 'file_id is required', status: 400 });
      return json(200, { link: `${fake.origin}/os/files/${args.file_id}.srt`, file_name: `${args.file_id}.srt`, remaining: 99 });
    }
    return json(404, { message: 'Not found', status: 404 });
  }

  function subSource(route, path, { headers, query }) {
    if (headers['x-api-key'] !== subsourceKey) return json(401, { success: false, error: 'Invalid API key' });
    if (route === 'GET /ss/api/v1/movies/search') {
      return json(200, { success: true, data: [{ movieId: 501, title: query.q || query.imdb || 'Fake Movie', year: 2020 }] });
    }
    if (route === 'GET /ss/api/v1/subtitles') {
      return json(200, {
        success: true,
        data: [{ subtitleId: 601, language: query.language ?? 'english', releaseInfo: 'Fake.Release.SS' }],
        pagination: { page: 1, pages: 1, total: 1 },
      });
    }
    const download = /^\/ss\/api\/v1\/subtitles\/([^/]+)\/download$/.exec(path);
    if (download && route.startsWith('GET ')) {
      return { status: 200, headers: { 'Content-Type': 'application/zip' }, body: zipOf([[`${download[1]}.srt`, SUBTITLE_TEXT]]) };
    }
    return json(404, { success: false, error: 'Not found' });
  }

  const fake = {
    origin: '',
    requests: [],
    tokens,
    get openSubtitlesBase() {
      return `${fake.origin}/os`;
    },
    get subSourceBase() {
      return `${fake.origin}/ss`;
    },
    failNext(route, status) {
      failures.set(route, status);
    },
    handle({ method = 'GET', path, query = {}, headers = {}, body }) {
      const route = `${method} ${path}`;
      fake.requests.push({ route, query, headers, body: parseBody(body) ?? body });
      const failure = failures.get(route);
      if (failure !== undefined) {
        failures.delete(route);
        return json(failure, { message: FAILURE_TEXT[failure] ?? 'Failure', status: failure, success: false });
      }
      if (/^\/os\/files\/\d+\.srt$/.test(path)) return { status: 200, headers: { 'Content-Type': 'text/plain' }, body: SUBTITLE_TEXT };
      if (path.startsWith('/os/')) return openSubtitles(route, { headers, query, body });
      if (path.startsWith('/ss/')) return subSource(route, path, { headers, query });
      return json(404, { message: 'Not found' });
    },
  };
  return fake;
}

/** Serves a new fake on a loopback port -> {fake, port, url, close}. */
export async function startSubtitleServices(options) {
  const fake = createSubtitleServices(options);
  const server = await serve(fake);
  return { fake, ...server };
}

runWhenMain(import.meta.url, startSubtitleServices);
