// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '../test/memoryStorage.js';
import { DOWNLOADS_STORAGE_KEY, createDownloadsStore } from './store.js';
import { downloadSavePath, safeTitle } from './savePath.js';

const TEXTS = {
  'common:interruptedPrefix': 'Interrupted',
  'common:interruptedRestart': 'Interrupted by app restart',
  'common:failedToStartDownload': 'Failed to start download',
};

/**
 * A store over fakes: `answers[command]` is a function of the arguments (a
 * throw is the command's error); `onDisk` the paths `check_path_exists`
 * confirms; `later` steps wait in `pending` until `flush()`.
 */
function openStore({ stored, entries, settings = { downloadsPath: '/media', separateDownloadFolders: true }, answers = {}, onDisk = [], dialog = null, resolve } = {}) {
  const storage = new MemoryStorage();
  if (stored !== undefined) storage.setItem(DOWNLOADS_STORAGE_KEY, JSON.stringify({ state: { downloads: stored }, version: 0 }));
  const calls = [];
  const alerts = [];
  const pending = [];
  const disk = new Set(onDisk);
  let clock = 1_700_000_000_000;
  const invoke = async (command, args) => {
    calls.push([command, args]);
    if (command === 'check_path_exists') return disk.has(args.path);
    return answers[command] ? answers[command](args) : null;
  };
  const store = createDownloadsStore({
    storage,
    invoke,
    settings: () => settings,
    saveDialog: async (options) => {
      calls.push(['dialog', options]);
      return dialog;
    },
    resolvePlayUrl: resolve ?? (async () => { throw new Error('no portal'); }),
    alert: (text) => alerts.push(text),
    translateError: (text) => (text === 'Download not found or already finished' ? 'Gone' : text),
    t: (key) => TEXTS[key] ?? key,
    now: () => clock++,
    random: () => 0.123456789,
    later: (fn, ms) => pending.push({ fn, ms }),
  });
  if (entries) store.setState({ downloads: entries });
  const flush = async () => {
    while (pending.length) await pending.shift().fn();
  };
  return {
    store,
    state: () => store.getState(),
    calls,
    alerts,
    pending,
    flush,
    started: () => calls.filter(([command]) => command === 'download_media').map(([, args]) => args.request),
    saved: () => JSON.parse(storage.getItem(DOWNLOADS_STORAGE_KEY)),
  };
}

const event = (id, status, extra = {}) => ({
  id, title: 'x', status, progress: 0, bytes_written: 0, total_bytes: null, speed_bytes: 0, file_path: '', error: null, status_text: null, ...extra,
});

describe('save path', () => {
  const long = 'A'.repeat(80);
  it.each([
    ['HLS to a Windows folder with a trailing backslash', { title: 'Show: Part 1/2?', url: 'http://h/a.m3u8', downloadsPath: 'D:\\Media\\' }, 'D:\\Media\\Movies\\Show_ Part 1_2_.mkv'],
    ['episode title goes to Series', { title: 'Show - S01E02', url: 'http://h/a.mp4', downloadsPath: '/d' }, '/d/Series/Show - S01E02.mp4'],
    ['a category wins over the title', { title: 'Show - S01E02', url: 'http://h/a', downloadsPath: '/d', category: 'Movies' }, '/d/Movies/Show - S01E02.mp4'],
    ['a folder already ending in series, any case', { title: 'x', url: 'u', downloadsPath: 'C:\\Down\\SERIES', category: 'Series' }, 'C:\\Down\\SERIES\\x.mp4'],
    ['separate folders off', { title: 'x', url: 'u', downloadsPath: '/d/', separateDownloadFolders: false }, '/d/x.mp4'],
    ['slashes lose one trailing slash', { title: 'x', url: 'u', downloadsPath: '/d//' }, '/d//Movies/x.mp4'],
    ['a long title is cut to 50', { title: long, url: 'u', downloadsPath: '/d' }, `/d/Movies/${'A'.repeat(50)}.mp4`],
    ['control characters and leading dots', { title: '..\u0007bad\tname', url: 'u', downloadsPath: '/d' }, '/d/Movies/_bad_name.mp4'],
    ['no folder: the user is asked', { title: 'x', url: 'u', downloadsPath: '' }, null],
  ])('%s', (_, input, expected) => {
    expect(downloadSavePath({ separateDownloadFolders: true, ...input })).toBe(expected);
  });

  it('never cuts a character in half, and a title of nothing usable still names a file', () => {
    expect(safeTitle(`${'a'.repeat(49)}😀`)).toBe('a'.repeat(49));
    expect(safeTitle('..')).toBe('Download');
  });
});

describe('downloads store', () => {
  it('starts the first download at once and queues the next until the first ends', async () => {
    const { state, started, saved } = openStore();
    await state().startDownload('One', 'http://h/one.mp4', 'UA', 90, undefined, 'p.jpg', undefined, undefined, undefined, 'Movies');
    await state().startDownload('Two', 'http://h/two.m3u8', undefined, 0, undefined, undefined, undefined, undefined, undefined, 'Movies');
    await state().startDownload('Three', 'http://h/three.mp4', undefined, undefined, undefined, undefined, undefined, undefined, undefined, 'Movies');
    const [three, two, one] = state().downloads;
    expect([one.status, two.status, three.status]).toEqual(['downloading', 'queued', 'queued']);
    expect(one.id).toMatch(/^dl_1700000000000_[0-9a-z]{1,7}$/);
    expect(started()).toEqual([{
      id: one.id, title: 'One', url: 'http://h/one.mp4', save_path: '/media/Movies/One.mp4', user_agent: 'UA',
      duration_secs: 90, resume: false, extract_subtitles: true,
    }]);

    state().updateDownloadProgress(event(one.id, 'completed', { progress: 100 }));
    await Promise.resolve();
    expect(started().map((request) => [request.title, request.duration_secs, request.user_agent])).toEqual([['One', 90, 'UA'], ['Two', null, null]]);
    state().updateDownloadProgress(event(two.id, 'failed', { error: 'boom' }));
    await Promise.resolve();
    expect(started().map((request) => request.title)).toEqual(['One', 'Two', 'Three']);
    expect(saved().state.downloads.map((entry) => entry.status)).toEqual(['downloading', 'failed', 'completed']);
    expect(saved().state.downloads[1].error).toBe('boom');
    expect(Object.keys(saved().state)).toEqual(['downloads']);
  });

  it('applies events: figures, texts, and nothing for an id it does not hold', async () => {
    const { state } = openStore();
    await state().startDownload('One', 'http://h/one.mp4', undefined, undefined, undefined, undefined, undefined, undefined, undefined, 'Movies');
    const { id } = state().downloads[0];
    state().updateDownloadProgress(event(id, 'downloading', { progress: 37.5, bytes_written: 375, total_bytes: 1000, speed_bytes: 50, status_text: 'Remuxing' }));
    expect(state().downloads[0]).toMatchObject({ progress: 37.5, bytesWritten: 375, totalBytes: 1000, speedBytes: 50, statusText: 'Remuxing' });
    state().updateDownloadProgress(event(id, 'downloading', { progress: null, status_text: '' }));
    expect(state().downloads[0].progress).toBe(37.5);
    expect(state().downloads[0].statusText).toBeUndefined();
    const before = state().downloads;
    state().updateDownloadProgress(event('dl_other', 'completed'));
    expect(state().downloads).toBe(before);
  });

  it('resumes a paused entry through the queue, with resume only when something was written', async () => {
    const { state, started, pending, flush } = openStore({
      stored: [
        { id: 'b', title: 'B', url: 'http://h/b.mp4', savePath: '/m/B.mp4', status: 'paused', progress: 37.5, durationSecs: 5400.6, addedAt: 2 },
        { id: 'a', title: 'A', url: 'http://h/a.mp4', savePath: '/m/A.mp4', status: 'paused', progress: 0, addedAt: 1 },
      ],
    });
    state().resumeDownload('a');
    expect(state().downloads[1].status).toBe('queued');
    expect(pending.map((step) => step.ms)).toEqual([50]);
    await flush();
    state().updateDownloadProgress(event('a', 'paused', { progress: 10 }));
    state().resumeDownload('b');
    await flush();
    expect(started().map((request) => [request.id, request.resume, request.duration_secs])).toEqual([['a', false, null], ['b', true, 5401]]);
    state().resumeDownload('b');
    expect(pending).toEqual([]);
  });

  it('starts a queued entry of a source with a freshly resolved address, else the stored one', async () => {
    const resolve = async (sourceId, directUrl) => ({ url: `http://fresh/${sourceId}/${directUrl}`, userAgent: 'Portal UA' });
    const { state, started } = openStore({
      resolve,
      stored: [
        { id: 'q', title: 'Q', url: 'http://old/q', userAgent: 'Old UA', sourceId: 's1', directUrl: 'ref', savePath: '/m/Q.mp4', status: 'queued', progress: 0, addedAt: 1 },
      ],
    });
    await state().processQueue();
    expect(started()[0]).toMatchObject({ url: 'http://fresh/s1/ref', user_agent: 'Portal UA' });
    expect(state().downloads[0]).toMatchObject({ status: 'downloading', url: 'http://fresh/s1/ref', userAgent: 'Portal UA' });

    const failing = openStore({
      stored: [{ id: 'q', title: 'Q', url: 'http://old/q', userAgent: 'Old UA', sourceId: 's1', directUrl: 'ref', savePath: '/m/Q.mp4', status: 'queued', progress: 0, addedAt: 1 }],
    });
    await failing.state().processQueue();
    expect(failing.started()[0]).toMatchObject({ url: 'http://old/q', user_agent: 'Old UA' });
  });

  it('starts nothing twice while an address is still being resolved, nor one paused meanwhile', async () => {
    let release;
    const resolve = () => new Promise((done) => { release = done; });
    const { state, started } = openStore({
      resolve,
      answers: { pause_download: () => { throw 'Download not found or already finished'; } },
      stored: [{ id: 'q', title: 'Q', url: 'http://old/q', sourceId: 's1', directUrl: 'ref', savePath: '/m/Q.mp4', status: 'queued', progress: 0, addedAt: 1 }],
    });
    const first = state().processQueue();
    await state().processQueue();
    await state().pauseDownload('q');
    release({ url: 'http://fresh/q' });
    await first;
    expect(started()).toEqual([]);
    expect(state().downloads[0].status).toBe('paused');
  });

  it('marks a failed queued start and tries the next one a turn later', async () => {
    const { state, pending, flush, started } = openStore({
      answers: { download_media: ({ request }) => { if (request.id === 'a') throw new Error('Download not found or already finished'); } },
      stored: [
        { id: 'b', title: 'B', url: 'u', savePath: '/m/B.mp4', status: 'queued', progress: 0, addedAt: 2 },
        { id: 'a', title: 'A', url: 'u', savePath: '/m/A.mp4', status: 'queued', progress: 0, addedAt: 1 },
      ],
    });
    await state().processQueue();
    expect(state().downloads[1]).toMatchObject({ status: 'failed', error: 'Gone' });
    expect(pending.map((step) => step.ms)).toEqual([100]);
    await flush();
    expect(started().map((request) => request.id)).toEqual(['a', 'b']);
  });

  it('tells the user when a direct start fails and marks the entry failed', async () => {
    const { state, alerts, pending } = openStore({ answers: { download_media: () => { throw 'Failed to spawn yt-dlp: gone'; } } });
    await state().startDownload('One', 'http://h/one.mp4', undefined, undefined, undefined, undefined, undefined, undefined, undefined, 'Movies');
    expect(alerts).toEqual(['Failed to start download: Failed to spawn yt-dlp: gone']);
    expect(state().downloads[0]).toMatchObject({ status: 'failed', error: 'Failed to spawn yt-dlp: gone' });
    expect(pending.map((step) => step.ms)).toEqual([100]);
  });

  it.each([
    ['queued', 'cancelDownload', [], 'canceled'],
    ['paused', 'cancelDownload', [['delete_download_file', { path: '/m/A.mkv' }]], 'canceled'],
    ['downloading', 'cancelDownload', [['cancel_download', { id: 'a' }]], 'downloading'],
    ['queued', 'pauseDownload', [], 'paused'],
    ['downloading', 'pauseDownload', [['pause_download', { id: 'a' }]], 'downloading'],
    ['completed', 'cancelDownload', [], 'completed'],
    ['failed', 'pauseDownload', [], 'failed'],
  ])('%s entry, %s: native calls and status', async (status, action, expectedCalls, after) => {
    const { state, calls } = openStore({ entries: [{ id: 'a', title: 'A', url: 'u', savePath: '/m/A.mkv', status, progress: 0, addedAt: 1 }] });
    await state()[action]('a');
    expect(calls).toEqual(expectedCalls);
    expect(state().downloads[0].status).toBe(after);
  });

  it.each([
    ['cancelDownload', 'cancel_download', 'canceled'],
    ['pauseDownload', 'pause_download', 'paused'],
  ])('%s of a download the native side no longer knows settles it locally and moves the queue', async (action, command, after) => {
    const { state, started } = openStore({
      answers: { [command]: () => { throw 'Download not found or already finished'; } },
      entries: [
        { id: 'b', title: 'B', url: 'u', savePath: '/m/B.mp4', status: 'queued', progress: 0, addedAt: 2 },
        { id: 'a', title: 'A', url: 'u', savePath: '/m/A.mp4', status: 'downloading', progress: 5, addedAt: 1 },
      ],
    });
    await state()[action]('a');
    expect(state().downloads[1].status).toBe(after);
    expect(started().map((request) => request.id)).toEqual(['b']);
  });

  it('marks downloads that ran at the restart as interrupted and leaves the queue still', () => {
    const { state, started, saved } = openStore({
      stored: [
        { id: 'c', title: 'C', url: 'u', savePath: '/m/C', status: 'queued', progress: 0, addedAt: 3 },
        { id: 'b', title: 'B', url: 'u', savePath: '/m/B', status: 'downloading', progress: 40, statusText: 'Remuxing', addedAt: 2 },
        { id: 'a', title: 'A', url: 'u', savePath: '/m/A', status: 'downloading', progress: 10, addedAt: 1 },
      ],
    });
    expect(state().downloads.map(({ status, error, statusText }) => ({ status, error, statusText }))).toEqual([
      { status: 'queued', error: undefined, statusText: undefined },
      { status: 'failed', error: 'Interrupted: Remuxing', statusText: undefined },
      { status: 'failed', error: 'Interrupted by app restart', statusText: undefined },
    ]);
    expect(started()).toEqual([]);
    state().removeDownload('a');
    expect(saved()).toMatchObject({ version: 0, state: { downloads: [{ id: 'c' }, { id: 'b' }] } });
  });

  it('clearCompleted keeps only what runs or waits, paused entries included in what goes', () => {
    const statuses = ['downloading', 'queued', 'paused', 'completed', 'failed', 'canceled'];
    const { state, calls } = openStore({
      stored: statuses.map((status, i) => ({ id: status, title: status, url: 'u', savePath: `/m/${i}`, status, progress: 0, addedAt: i })),
    });
    state().clearCompleted();
    expect(state().downloads.map((entry) => entry.id)).toEqual(['queued']);
    expect(calls).toEqual([]);
  });

  it('gives a free name when the file exists or another entry holds the path', async () => {
    const { state, started } = openStore({ onDisk: ['/media/Movies/Film.mkv', '/media/Movies/Film (3).mkv'] });
    const start = () => state().startDownload('Film', 'http://h/f.m3u8', undefined, undefined, undefined, undefined, undefined, undefined, undefined, 'Movies');
    await start();
    await start();
    await state().startDownload('Ep', 'http://h/e.mp4', undefined, undefined, '/media/Series/Ep.mp4', undefined, undefined, undefined, undefined, 'Series');
    expect(state().downloads.map((entry) => entry.savePath)).toEqual(['/media/Series/Ep.mp4', '/media/Movies/Film (4).mkv', '/media/Movies/Film (2).mkv']);
    expect(started()[0].save_path).toBe('/media/Movies/Film (2).mkv');
  });

  it('asks for a file without a downloads folder and adds nothing when the dialog is cancelled', async () => {
    const cancelled = openStore({ settings: { downloadsPath: '' } });
    await cancelled.state().startDownload('Show: Pilot', 'http://h/s.m3u8', undefined, undefined, undefined, undefined, undefined, undefined, undefined, 'Movies');
    expect(cancelled.calls).toEqual([['dialog', { defaultPath: 'Show_ Pilot.mkv', filters: [{ name: 'Video', extensions: ['mp4', 'mkv', 'ts'] }] }]]);
    expect(cancelled.state().downloads).toEqual([]);

    const chosen = openStore({ settings: { downloadsPath: '' }, dialog: '/home/u/Show.mkv', onDisk: ['/home/u/Show.mkv'] });
    await chosen.state().startDownload('Show', 'http://h/s.m3u8', undefined, undefined, undefined, undefined, undefined, undefined, undefined, 'Movies');
    expect(chosen.started()[0].save_path).toBe('/home/u/Show.mkv');
  });

  it('holds a Stalker download for the subtitle question and starts it with the answer', async () => {
    const { state, started } = openStore();
    await state().startDownload('Film', 'http://portal/stalker/play', 'UA', 60, undefined, undefined, 's1', 'ref', undefined, 'Movies');
    await state().startDownload('Other', 'http://h/o.mp4', undefined, undefined, undefined, undefined, 's2', 'stalker_vod:12', undefined, 'Movies');
    expect(started()).toEqual([]);
    expect(state().pendingStalkerDownload).toMatchObject({ title: 'Other', directUrl: 'stalker_vod:12' });
    state().cancelStalkerDownload();
    expect(state().pendingStalkerDownload).toBeNull();

    await state().startDownload('Film', 'http://portal/stalker/play', 'UA', 60, undefined, undefined, 's1', 'ref', undefined, 'Movies');
    await state().confirmStalkerDownload(false);
    expect(state().pendingStalkerDownload).toBeNull();
    expect(started()).toEqual([expect.objectContaining({ title: 'Film', extract_subtitles: false, user_agent: 'UA', duration_secs: 60 })]);
    expect(state().downloads[0]).toMatchObject({ extractSubtitles: false, sourceId: 's1', directUrl: 'ref' });
  });

  it('records how far a downloaded file was watched, matching paths in their own case', async () => {
    const { state } = openStore({
      stored: [
        { id: 'upper', title: 'U', url: 'u', savePath: '/m/Film.mp4', status: 'completed', progress: 100, addedAt: 2 },
        { id: 'win', title: 'W', url: 'u', savePath: 'C:\\Media\\Film.mp4', status: 'completed', progress: 100, addedAt: 1 },
      ],
    });
    state().saveDownloadProgress('file:///m/film.mp4', 10, 100);
    expect(state().downloads[0].watchProgressSeconds).toBeUndefined();
    state().saveDownloadProgress('file:///m/Film.mp4', 42, 0);
    expect(state().downloads[0]).toMatchObject({ watchProgressSeconds: 42 });
    expect(state().downloads[0].durationSecs).toBeUndefined();
    state().saveDownloadProgress('file:///C:/Media/Film.mp4', 7, 3600);
    expect(state().downloads[1]).toMatchObject({ watchProgressSeconds: 7, durationSecs: 3600 });
  });
});
