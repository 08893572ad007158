// The user's downloads: every one started, running, waiting, paused or
// finished, kept in local storage. One runs at a time; the others wait in the
// order they were added. The native side does the transfer and reports each
// step as a "download:event".
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { fileKey } from '../text/fileName.js';
import { downloadExtension, downloadSavePath, freeSavePath, safeTitle } from './savePath.js';

export const DOWNLOADS_STORAGE_KEY = 'kemra-media-downloads';

export const DOWNLOAD_COMMANDS = Object.freeze({
  download: 'download_media',
  cancel: 'cancel_download',
  pause: 'pause_download',
  deleteFile: 'delete_download_file',
  pathExists: 'check_path_exists',
});

// The queue looks again on a later turn, after the current step has settled.
export const RESUME_DELAY_MS = 50;
export const RETRY_DELAY_MS = 100;

const FINAL_STATUSES = new Set(['completed', 'failed', 'canceled', 'paused']);
const VIDEO_FILTER = { name: 'Video', extensions: ['mp4', 'mkv', 'ts'] };

const errorMessage = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));
const textOrAbsent = (value) => (typeof value === 'string' && value !== '' ? value : undefined);
// The native side takes whole seconds only; the player stores the length it measured, fractions included.
const wholeSeconds = (value) => (Number.isFinite(value) && value > 0 ? Math.round(value) : null);

/** A new download id: "dl_", the time in ms, "_" and up to 7 base-36 characters. */
export function downloadId(now, random) {
  return `dl_${now}_${random().toString(36).slice(2, 9)}`;
}

/** Whether a download comes from a Stalker portal (its subtitles are asked about first). */
export const isStalkerDownload = (url, directUrl) => (typeof directUrl === 'string' && directUrl.startsWith('stalker'))
  || (typeof url === 'string' && url.includes('stalker'));

/** The list read back after a restart: a download that was running is marked interrupted. */
export function restoredDownloads(list, t) {
  if (!Array.isArray(list)) return [];
  return list.filter((entry) => entry && typeof entry === 'object').map((entry) => {
    if (entry.status !== 'downloading') return entry;
    const { statusText, ...rest } = entry;
    const error = statusText
      ? `${t('common:interruptedPrefix')}: ${statusText}`
      : t('common:interruptedRestart');
    return { ...rest, status: 'failed', error };
  });
}

/**
 * The downloads store. deps: storage (a Storage), invoke(command, args),
 * settings() -> {downloadsPath, separateDownloadFolders}, saveDialog(options)
 * -> path or null, resolvePlayUrl(sourceId, directUrl), alert(text),
 * translateError(text) -> text, t(key) -> text, now() -> ms, random() -> [0,1),
 * later(fn, ms) to run a step on a later turn.
 */
export function createDownloadsStore(deps) {
  const {
    storage, invoke, settings, saveDialog, resolvePlayUrl, alert, translateError, t,
    now = Date.now, random = Math.random, later = (fn, ms) => setTimeout(fn, ms),
  } = deps;
  const failureText = (error) => translateError(errorMessage(error)) || errorMessage(error);

  return create(persist((set, get) => {
    const find = (id) => get().downloads.find((entry) => entry.id === id);
    const patch = (id, changes) => set({
      downloads: get().downloads.map((entry) => (entry.id === id ? { ...entry, ...changes } : entry)),
    });
    const busy = () => get().downloads.some((entry) => entry.status === 'downloading');
    const startNative = (entry, { url, userAgent, resume }) => invoke(DOWNLOAD_COMMANDS.download, {
      request: {
        id: entry.id,
        title: entry.title,
        url,
        save_path: entry.savePath,
        user_agent: userAgent || null,
        duration_secs: wholeSeconds(entry.durationSecs),
        resume,
        extract_subtitles: entry.extractSubtitles ?? true,
      },
    });

    const freeName = (path) => freeSavePath(path, {
      taken: (candidate) => get().downloads.some((entry) => fileKey(entry.savePath) === fileKey(candidate)),
      exists: (candidate) => invoke(DOWNLOAD_COMMANDS.pathExists, { path: candidate }),
    });

    // The save path, or null when the user closed the dialog. A computed
    // path gets a free name; the dialog asks before it overwrites, so its
    // answer is taken as it is.
    const chooseSavePath = async ({ title, url, category, preResolvedSavePath }) => {
      if (preResolvedSavePath) return freeName(preResolvedSavePath);
      const { downloadsPath, separateDownloadFolders } = settings();
      const computed = downloadSavePath({ title, url, category, downloadsPath, separateDownloadFolders });
      if (computed !== null) return freeName(computed);
      const chosen = await saveDialog({ defaultPath: `${safeTitle(title)}.${downloadExtension(url)}`, filters: [VIDEO_FILTER] });
      return chosen || null;
    };

    return {
      downloads: [],
      pendingStalkerDownload: null,

      async startDownload(title, url, userAgent, durationSecs, preResolvedSavePath, poster, sourceId, directUrl, extractSubtitles, category) {
        if (extractSubtitles === undefined && isStalkerDownload(url, directUrl)) {
          set({
            pendingStalkerDownload: {
              title, url, userAgent, durationSecs, preResolvedSavePath, poster, sourceId, directUrl, category,
            },
          });
          return;
        }
        let added = null;
        try {
          const savePath = await chooseSavePath({ title, url, category, preResolvedSavePath });
          if (savePath === null) return;
          const createdAt = now();
          const running = busy();
          added = {
            id: downloadId(createdAt, random),
            title,
            url,
            savePath,
            status: running ? 'queued' : 'downloading',
            progress: 0,
            bytesWritten: 0,
            totalBytes: null,
            speedBytes: 0,
            addedAt: createdAt,
            userAgent,
            durationSecs,
            poster,
            sourceId,
            directUrl,
            extractSubtitles: extractSubtitles ?? true,
          };
          set({ downloads: [added, ...get().downloads] });
          if (!running) await startNative(added, { url, userAgent, resume: false });
        } catch (error) {
          const text = failureText(error);
          alert(`${t('common:failedToStartDownload')}: ${text}`);
          if (added && find(added.id)) {
            patch(added.id, { status: 'failed', error: text });
            later(() => get().processQueue(), RETRY_DELAY_MS);
          }
        }
      },

      confirmStalkerDownload(extract) {
        const pending = get().pendingStalkerDownload;
        set({ pendingStalkerDownload: null });
        if (!pending) return Promise.resolve();
        return get().startDownload(
          pending.title, pending.url, pending.userAgent, pending.durationSecs, pending.preResolvedSavePath,
          pending.poster, pending.sourceId, pending.directUrl, Boolean(extract), pending.category,
        );
      },

      cancelStalkerDownload() {
        set({ pendingStalkerDownload: null });
      },

      async processQueue() {
        if (busy()) return;
        const waiting = get().downloads.filter((entry) => entry.status === 'queued');
        const next = waiting[waiting.length - 1];
        if (!next) return;
        // Marked before anything is awaited, so a second look at the queue stops here.
        patch(next.id, { status: 'downloading' });
        let url = next.url;
        let userAgent = next.userAgent;
        if (next.sourceId && next.directUrl) {
          try {
            const fresh = await resolvePlayUrl(next.sourceId, next.directUrl);
            if (fresh?.url) url = fresh.url;
            if (fresh?.userAgent) userAgent = fresh.userAgent;
          } catch {
            // the stored address is tried as it is
          }
          // Paused, cancelled or removed while the address was fetched.
          if (find(next.id)?.status !== 'downloading') {
            get().processQueue();
            return;
          }
        }
        patch(next.id, { url, userAgent });
        try {
          await startNative(find(next.id), { url, userAgent, resume: next.progress > 0 });
        } catch (error) {
          patch(next.id, { status: 'failed', error: failureText(error) });
          later(() => get().processQueue(), RETRY_DELAY_MS);
        }
      },

      async cancelDownload(id) {
        const entry = find(id);
        if (!entry) return;
        if (entry.status === 'queued') {
          patch(id, { status: 'canceled' });
          await get().processQueue();
        } else if (entry.status === 'paused') {
          try {
            await invoke(DOWNLOAD_COMMANDS.deleteFile, { path: entry.savePath });
          } catch {
            // a file left behind is no reason to keep the entry
          }
          patch(id, { status: 'canceled' });
          await get().processQueue();
        } else if (entry.status === 'downloading') {
          try {
            await invoke(DOWNLOAD_COMMANDS.cancel, { id });
          } catch {
            // the native side no longer runs it
            patch(id, { status: 'canceled' });
            await get().processQueue();
          }
        }
      },

      async pauseDownload(id) {
        const entry = find(id);
        if (!entry) return;
        if (entry.status === 'queued') {
          patch(id, { status: 'paused' });
          await get().processQueue();
        } else if (entry.status === 'downloading') {
          try {
            await invoke(DOWNLOAD_COMMANDS.pause, { id });
          } catch {
            patch(id, { status: 'paused' });
            await get().processQueue();
          }
        }
      },

      resumeDownload(id) {
        if (find(id)?.status !== 'paused') return;
        patch(id, { status: 'queued' });
        later(() => get().processQueue(), RESUME_DELAY_MS);
      },

      removeDownload(id) {
        set({ downloads: get().downloads.filter((entry) => entry.id !== id) });
      },

      clearCompleted() {
        set({ downloads: get().downloads.filter((entry) => entry.status === 'downloading' || entry.status === 'queued') });
      },

      updateDownloadProgress(event) {
        if (!event || !find(event.id)) return;
        const entry = find(event.id);
        patch(event.id, {
          status: event.status,
          progress: Number.isFinite(event.progress) ? event.progress : entry.progress,
          bytesWritten: event.bytes_written ?? 0,
          totalBytes: event.total_bytes ?? null,
          speedBytes: event.speed_bytes ?? 0,
          error: textOrAbsent(event.error),
          statusText: textOrAbsent(event.status_text),
        });
        if (FINAL_STATUSES.has(event.status)) get().processQueue();
      },

      saveDownloadProgress(filePath, position, duration) {
        const wanted = fileKey(filePath);
        const entry = get().downloads.find((candidate) => fileKey(candidate.savePath) === wanted);
        if (!entry) return;
        patch(entry.id, duration > 0 ? { watchProgressSeconds: position, durationSecs: duration } : { watchProgressSeconds: position });
      },
    };
  }, {
    name: DOWNLOADS_STORAGE_KEY,
    version: 0,
    storage: createJSONStorage(() => storage),
    partialize: ({ downloads }) => ({ downloads }),
    merge: (stored, current) => ({ ...current, downloads: restoredDownloads(stored?.downloads, t) }),
  }));
}
