// A loopback stand-in for the two debrid clouds, each under its own first
// path segment so one server plays both:
//   /torbox/v1/api/user/me                       the account ({success, data})
//   /torbox/v1/api/{torrents,usenet,webdl}/mylist   the lists ({success, data: [entry]})
//   /torbox/v1/api/{torrents,usenet,webdl}/requestdl?<kind>_id&file_id&token&...  -> {success, data: address}
//   /premiumize/api/account/info                 {status: "success"}
//   /premiumize/api/item/listall                 {status, files: [{id, name, path, size, mime_type, link?}]}
//   /premiumize/api/item/details?id=             {link}
// Every call needs "Authorization: Bearer <key>" with the configured key
// (TorBox: 401 {success false, detail}; Premiumize: {status "error", message}).
// Download addresses point at `mediaOrigin` + `clipPath`. Every request is
// recorded as {method, path, query, authorization}.
import { runWhenMain, serve } from './serve.mjs';

export const TORBOX_KEY = 'tb-key';
export const PREMIUMIZE_KEY = 'pm-key';

const json = (status, value) => ({ status, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) });
const KINDS = { torrents: 'torrent_id', usenet: 'usenet_id', webdl: 'web_id' };

/** The default cloud: a finished torrent with one clip, one still at 45 %, and a Premiumize folder and file. */
function defaultCloud() {
  return {
    torrents: [
      { id: 101, name: 'Fake Cloud Movie', status: 'completed', progress: 1, size: 3 * 1024 ** 2,
        files: [{ id: 7, name: 'Fake Cloud Movie/fake.cloud.movie.mp4', short_name: 'fake.cloud.movie.mp4', size: 3 * 1024 ** 2, mimetype: 'video/mp4' }] },
      { id: 102, name: 'Downloading Show', download_state: 'downloading', progress: 45, files: [] },
    ],
    usenet: [],
    webdl: [],
    premiumize: [
      { id: 'p1', name: 'S01E01.mkv', path: 'Show/S01E01.mkv', size: 2048, mime_type: 'video/x-matroska' },
      { id: 'p2', name: 'S01E02.mkv', path: 'Show/Season 1/S01E02.mkv', size: 4096 },
      { id: 'p3', name: 'Film.mp4', path: 'Film.mp4', size: 1024, link: null },
    ],
  };
}

/** options: `mediaOrigin`, `clipPath` (default "/clip.mp4"), `cloud` (the lists above), the two keys. */
export function createDebridServer({
  mediaOrigin = 'http://127.0.0.1:9', clipPath = '/clip.mp4', cloud = defaultCloud(), torboxKey = TORBOX_KEY, premiumizeKey = PREMIUMIZE_KEY,
} = {}) {
  const requests = [];
  const clip = () => `${mediaOrigin}${clipPath}`;
  const torbox = (rest, query, bearer) => {
    if (bearer !== torboxKey) return json(401, { success: false, detail: 'Invalid API key' });
    if (rest === 'v1/api/user/me') return json(200, { success: true, data: { email: 'viewer@example.test' } });
    const [, kind, action] = rest.match(/^v1\/api\/(torrents|usenet|webdl)\/(mylist|requestdl)$/) ?? [];
    if (!kind) return json(404, { success: false, detail: 'Not found' });
    if (action === 'mylist') return json(200, { success: true, data: cloud[kind] ?? [] });
    const entry = (cloud[kind] ?? []).find((item) => String(item.id) === String(query[KINDS[kind]]));
    const file = entry?.files?.find((one) => String(one.id) === String(query.file_id));
    if (!file || query.token !== torboxKey) return json(200, { success: false, detail: 'File not found' });
    return json(200, { success: true, data: clip() });
  };
  const premiumize = (rest, query, bearer) => {
    if (bearer !== premiumizeKey) return json(200, { status: 'error', message: 'Not logged in' });
    if (rest === 'api/account/info') return json(200, { status: 'success', customer_id: 1 });
    if (rest === 'api/item/listall') return json(200, { status: 'success', files: cloud.premiumize ?? [] });
    if (rest === 'api/item/details') {
      const file = (cloud.premiumize ?? []).find((one) => one.id === query.id);
      return file ? json(200, { id: file.id, link: clip() }) : json(200, { status: 'error', message: 'Unknown item' });
    }
    return json(404, { status: 'error', message: 'Not found' });
  };
  return {
    origin: null,
    requests,
    cloud,
    handle({ method = 'GET', path, query = {}, headers = {} }) {
      const authorization = headers.authorization ?? '';
      requests.push({ method, path, query, authorization });
      const bearer = authorization.startsWith('Bearer ') ? authorization.slice(7) : null;
      const [, provider, rest] = path.match(/^\/(torbox|premiumize)\/(.*)$/) ?? [];
      if (provider === 'torbox') return torbox(rest, query, bearer);
      if (provider === 'premiumize') return premiumize(rest, query, bearer);
      return json(404, { error: 'Not found' });
    },
  };
}

/** Starts the fake on a loopback port -> {port, url, close, fake}; its bases are url + "/torbox" and url + "/premiumize". */
export async function startDebridServer(options) {
  const fake = createDebridServer(options);
  const server = await serve(fake);
  return { ...server, fake };
}

await runWhenMain(import.meta.url, startDebridServer);
