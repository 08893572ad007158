// What the sources tab does to the stored sources and the library: saving the
// editor's record, importing a playlist file, removing a source with its data,
// testing a backup URL and adding many portals at once. Every dependency can
// be replaced, so tests run these on their own fakes.

import { libraryAccess } from '../library/access/index.js';
import { db as libraryDb } from '../library/libraryDb.js';
import { dbEvents } from '../library/events.js';
import { clearFeedPins, notifyPinsReleased } from '../epg/index.js';
import { markSourceDeleted, enrichM3uWithXtreamCatchup } from '../sync/index.js';
import { StalkerClient, XtreamClient, parseM3U } from '../sources/index.js';
import { isLocalHostUrl } from './localHost.js';
import { DEFAULT_SOURCE_USER_AGENT, IMPORTED_PREFIX, recordFromForm, validateForm } from './sourceForm.js';

const BACKUP_TEST_TIMEOUT_MS = 10_000;
export const SWAP_SYNC_DELAY_MS = 100;

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error ?? ''));

function defaults() {
  const win = typeof window !== 'undefined' ? window : {};
  return {
    storage: win.storage,
    fetchProxy: win.fetchProxy,
    access: libraryAccess,
    db: libraryDb,
    markSourceDeleted,
    enrichCatchup: enrichM3uWithXtreamCatchup,
    clearStalkerToken: (id) => StalkerClient.clearTokenCache(id),
    xtreamClient: (config, id) => new XtreamClient(config, id),
    stalkerClient: (config, id) => new StalkerClient(config, id),
    fetch: (...args) => globalThis.fetch(...args),
    newId: () => globalThis.crypto.randomUUID(),
    now: () => Date.now(),
    later: (fn, ms) => setTimeout(fn, ms),
  };
}

/** Channel and category counts of a playlist file, read under a throw-away id. */
export function previewPlaylistFile(content) {
  const parsed = parseM3U(content, 'import_preview');
  return { channelCount: parsed.channels.length, categoryCount: parsed.categories.length, epgUrl: parsed.epgUrl ?? '' };
}

export function createSourceActions(overrides = {}) {
  const deps = { ...defaults(), ...overrides };

  // A playlist read from a file is stored once, in one library transaction.
  async function storeImportedPlaylist(record, content) {
    const parsed = parseM3U(content, record.id);
    let { channels } = parsed;
    if (record.xtream_catchup?.url) {
      try {
        channels = await deps.enrichCatchup(record, channels, () => {});
      } catch {
        // Catch-up data is a bonus; the playlist is stored without it.
      }
    }
    await deps.db.transaction('rw', ['channels', 'categories', 'sourcesMeta'], async () => {
      await deps.db.categories.bulkPut(parsed.categories);
      await deps.db.channels.bulkPut(channels);
      await deps.db.sourcesMeta.put({
        source_id: record.id,
        epg_url: parsed.epgUrl ?? null,
        last_synced: new Date(deps.now()).toISOString(),
        channel_count: channels.length,
        category_count: parsed.categories.length,
      });
    });
  }

  async function writeTimeshift(record) {
    try {
      await deps.db.execute('UPDATE sourcesMeta SET epg_timeshift_hours = ? WHERE source_id = ?', [record.epg_timeshift_hours ?? 0, record.id]);
      dbEvents.notify('programs', 'update');
    } catch {
      // The offset applies at the next guide import anyway.
    }
  }

  return {
    /**
     * Checks and saves the editor's form. `editingId` names the edited
     * source; `imported` is {content, fileName} for a playlist file;
     * `syncSource(record)` runs when a backup swap is pending. Answers
     * {ok: true, record, plainPasswords} or {ok: false, error} where error is
     * {key, url} (a message of the form) or {text} (the store's message).
     */
    async save(form, { editingId = null, imported = null, allowLanSources = false, syncSource = null } = {}) {
      const fromFile = Boolean(imported) || form.url.startsWith(IMPORTED_PREFIX);
      const invalid = validateForm(form, { imported: fromFile, allowLanSources });
      if (invalid) return { ok: false, error: invalid };
      try {
        const record = recordFromForm(form, { id: editingId ?? deps.newId(), imported: fromFile });
        if (record.type === 'stalker') deps.clearStalkerToken(record.id);
        const saved = await deps.storage.saveSource(record);
        if (!saved?.success) return { ok: false, error: { text: errorText(saved?.error) } };
        if (imported) await storeImportedPlaylist(record, imported.content);
        if (editingId) await writeTimeshift(record);
        if (form.pendingSwap && syncSource) deps.later(() => syncSource(record), SWAP_SYNC_DELAY_MS);
        return { ok: true, record, plainPasswords: saved.plainPasswords === true };
      } catch (error) {
        return { ok: false, error: { text: errorText(error) } };
      }
    },

    /**
     * Removes a source: its live and on-demand data and the guide pins naming
     * it go in one library transaction, then the record. Answers {released}
     * (the number of pins released) or {error}; a failure changes nothing.
     */
    async remove(source) {
      try {
        deps.markSourceDeleted(source.id);
        const released = await deps.access.clearAllSourceData(source.id, (database) => clearFeedPins(database, source.id));
        if (released > 0) notifyPinsReleased();
        const deleted = await deps.storage.deleteSource(source.id);
        if (deleted && deleted.success === false) return { error: errorText(deleted.error) };
        return { released };
      } catch (error) {
        return { error: errorText(error) };
      }
    },

    /** Whether a backup URL answers for the form's account. */
    async testBackupUrl(form, url) {
      try {
        if (form.type === 'xtream') {
          if (!form.username || !form.password) return false;
          const client = deps.xtreamClient({ baseUrl: url, username: form.username, password: form.password, userAgent: form.userAgent }, 'backup_test');
          return (await client.testConnection()).success === true;
        }
        if (form.type === 'stalker') {
          if (!form.mac) return false;
          return (await deps.stalkerClient({ baseUrl: url, mac: form.mac }, 'backup_test').testConnection()).success === true;
        }
        const headers = { 'User-Agent': form.userAgent || DEFAULT_SOURCE_USER_AGENT };
        if (deps.fetchProxy?.fetch) {
          const answer = await deps.fetchProxy.fetch(url, { headers });
          return answer?.success === true && answer.data?.ok === true;
        }
        const response = await deps.fetch(url, {
          headers: { Range: 'bytes=0-1024' }, signal: AbortSignal.timeout(BACKUP_TEST_TIMEOUT_MS),
        });
        return response.ok || response.status === 206;
      } catch {
        return false;
      }
    },

    /**
     * Saves detected portals one by one as Stalker sources. Answers the
     * number added and, on the first refusal, the error and the entries
     * still to add.
     */
    async addStalkerPortals(entries, { allowLanSources = false } = {}) {
      let added = 0;
      for (const [index, entry] of entries.entries()) {
        if (allowLanSources !== true && isLocalHostUrl(entry.url)) {
          return { added, error: { key: 'sources.errLanDisabled', url: entry.url }, remaining: entries.slice(index) };
        }
        const record = {
          id: entry.id,
          name: entry.name.trim() || entry.url,
          type: 'stalker',
          url: entry.url,
          mac: entry.mac,
          enabled: true,
          auto_load_epg: true,
          live_tv_only: false,
          vod_only: false,
          ...(entry.backupMacs.length > 0 ? { backup_macs: entry.backupMacs } : {}),
        };
        deps.clearStalkerToken(record.id);
        const saved = await deps.storage.saveSource(record);
        if (!saved?.success) return { added, error: { text: errorText(saved?.error) }, remaining: entries.slice(index) };
        added += 1;
      }
      return { added, remaining: [] };
    },
  };
}
