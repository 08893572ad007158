import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { invoke, setInvokeImplementation } from '../shell/core.js';
import { SqliteDatabase } from './database.js';
import { LibraryDatabase } from './libraryDb.js';
import {
  checkLibraryHealth, isLibraryCommandFailure, libraryDamageReason, reportLibraryError, useLibraryDamageStore,
  watchLibraryDamage,
} from './libraryDamage.js';

const MALFORMED = 'database disk image is malformed';
const NOT_A_DATABASE = 'file is not a database';
const DATA = '/home/anna/.local/share/com.kemra.app';
const LIBRARY = `${DATA}/kemra.db`;

const settle = () => new Promise((resolve) => { setTimeout(resolve, 0); });

describe('telling library damage from other failures', () => {
  it.each([
    ['SQL prepare failed: file is not a database (code 26)', NOT_A_DATABASE],
    ['SQL execute failed: database disk image is malformed (code 11)', MALFORMED],
    [NOT_A_DATABASE, NOT_A_DATABASE],
    [`Failed to open database: ${NOT_A_DATABASE}`, NOT_A_DATABASE],
    [`Failed to create database pool: timed out waiting for connection: ${MALFORMED} (${LIBRARY})`, MALFORMED],
    ['SQL step failed: some other words (code 267)', MALFORMED], // SQLITE_CORRUPT_VTAB
    ['SQL step failed: some other words (code 523)', MALFORMED], // SQLITE_CORRUPT_SEQUENCE
    ['SQL step failed: some other words (code 779)', MALFORMED], // SQLITE_CORRUPT_INDEX
    ['SQL step failed: locked (code 5) then (code 26)', NOT_A_DATABASE],
    [new Error(`SQL prepare failed: ${NOT_A_DATABASE} (code 26)`), NOT_A_DATABASE],
    // Look-alikes
    ['SQL step failed: database is locked (code 5)', null],
    ['SQL step failed: disk I/O error (code 522)', null], // 522 & 0xff = 10
    ['SQL step failed: disk I/O error (code 266)', null], // SQLITE_IOERR_READ, 266 & 0xff = 10
    ['SQL step failed: constraint failed (code 2067)', null],
    ['mpv ended (exit code 11)', null],
    ['HTTP 11 (code 11a)', null],
    ['The chosen file is not a database backup', null],
    ['a database disk image is malformedly named', null],
    ['', null],
    [undefined, null],
  ])('%s', (text, reason) => {
    expect(libraryDamageReason(text)).toBe(reason);
  });

  it.each([
    ['plugin:sql|select', { db: 'sqlite:kemra.db' }, `SQL step failed: ${MALFORMED} (code 11)`, true],
    ['plugin:sql|begin', { db: 'sqlite:kemra.db' }, `SQL begin failed: ${NOT_A_DATABASE} (code 26)`, true],
    ['plugin:sql|select', { db: 'sqlite:epg_cache_3.db' }, `SQL step failed: ${MALFORMED} (code 11)`, false],
    ['plugin:sql|select', { db: 'sqlite:kemra.db' }, 'SQL step failed: no such table: x (code 1)', false],
    ['bulk_upsert_channels', { channels: [] }, `Failed to upsert channels: ${MALFORMED} (${LIBRARY})`, true],
    ['init_dvr', {}, `${NOT_A_DATABASE} (${LIBRARY})`, true],
    ['stream_parse_epg', {}, `Stream parse EPG failed: ${MALFORMED} (${DATA}/epg_cache_3.db)`, false],
    ['sync_m3u_source', {}, `Sync failed: ${MALFORMED}`, false], // names no file
    ['sync_m3u_source', {}, `Sync failed: ${MALFORMED} (${DATA}/kemra.db-backup)`, false],
  ])('%s %j: %s', (cmd, args, error, counts) => {
    expect(isLibraryCommandFailure(cmd, args, error)).toBe(counts);
  });
});

describe('reporting library damage', () => {
  let calls;
  let stopWatching;

  // A shell whose SQL service and native commands fail as `failures` says.
  function installShell(failures = {}, health = { db_size: 0, wal_size: 0, opens_ok: true, error: null }) {
    calls = [];
    setInvokeImplementation(async (cmd, args) => {
      calls.push(cmd);
      if (cmd === 'plugin:path|resolve_directory') return DATA;
      if (cmd === 'plugin:sql|load') return args.db;
      if (cmd === 'plugin:log|log') return null;
      const failure = failures[cmd === 'plugin:sql|execute' || cmd === 'plugin:sql|select' ? args.db : cmd];
      if (failure) throw failure;
      return cmd === 'db_health' ? health : [];
    });
    stopWatching = watchLibraryDamage();
  }

  beforeEach(() => useLibraryDamageStore.setState({ reported: false, damage: null, dismissed: false }));
  afterEach(() => {
    stopWatching?.();
    setInvokeImplementation(null);
  });

  it('keeps the first damage of the library, with the file in the data folder, and no other', async () => {
    installShell({
      'sqlite:kemra.db': `SQL prepare failed: ${NOT_A_DATABASE} (code 26)`,
      'sqlite:epg_cache_3.db': `SQL prepare failed: ${MALFORMED} (code 11)`,
      bulk_upsert_channels: `Failed to upsert channels: ${MALFORMED} (${LIBRARY})`,
    });
    const epgCache = new SqliteDatabase('epg_cache_3');
    await expect(epgCache.query('SELECT 1')).rejects.toContain(MALFORMED);
    await settle();
    expect(useLibraryDamageStore.getState().damage).toBeNull();

    const library = new LibraryDatabase('kemra');
    await expect(library.channels.toArray()).rejects.toContain(NOT_A_DATABASE);
    await expect(invoke('bulk_upsert_channels', { channels: [] })).rejects.toContain(MALFORMED);
    await expect(library.query('SELECT 1')).rejects.toContain(NOT_A_DATABASE);
    await settle();
    expect(useLibraryDamageStore.getState().damage).toEqual({ file: LIBRARY, reason: NOT_A_DATABASE });
    expect(calls.filter((cmd) => cmd === 'plugin:path|resolve_directory')).toHaveLength(1);
    expect(calls.filter((cmd) => cmd === 'plugin:log|log')).toHaveLength(1);
  });

  it('takes the health check\'s error as the library\'s, and a sound report as nothing', async () => {
    installShell();
    await checkLibraryHealth();
    await settle();
    expect(useLibraryDamageStore.getState().reported).toBe(false);

    stopWatching();
    installShell({}, { db_size: 65536, wal_size: 0, opens_ok: false, error: MALFORMED });
    await checkLibraryHealth();
    await settle();
    expect(useLibraryDamageStore.getState().damage).toEqual({ file: LIBRARY, reason: MALFORMED });
  });

  it('names the bare file when the data folder cannot be found, and ignores errors that are no damage', async () => {
    setInvokeImplementation(async () => { throw 'no folder'; });
    expect(reportLibraryError('database is locked')).toBe(false);
    expect(useLibraryDamageStore.getState().reported).toBe(false);
    expect(reportLibraryError(`SQL step failed: ${MALFORMED} (code 11)`)).toBe(true);
    await settle();
    expect(useLibraryDamageStore.getState().damage).toEqual({ file: 'kemra.db', reason: MALFORMED });
  });
});
