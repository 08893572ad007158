import { dbDebugLog } from './debugLog.js';

/**
 * The page's change notifier: writers tell it which table changed, views
 * subscribe. While a sync gate is open, notices are collected and given out as
 * one "update" per table when the last gate closes.
 */
export class DbEvents {
  listeners = [];
  gateDepth = 0;
  gatedTables = new Set();

  /** subscribe(tableName, listener) or subscribe(listener); answers the release function. */
  subscribe(tableNameOrListener, maybeListener) {
    const entry =
      typeof tableNameOrListener === 'function'
        ? { tableName: null, listener: tableNameOrListener }
        : { tableName: tableNameOrListener, listener: maybeListener };
    this.listeners.push(entry);
    return () => {
      const index = this.listeners.indexOf(entry);
      if (index >= 0) this.listeners.splice(index, 1);
    };
  }

  notify(tableName, type, keys) {
    if (this.gateDepth > 0) {
      this.gatedTables.add(tableName);
      return;
    }
    const event = { tableName, type, keys };
    for (const { tableName: wanted, listener } of [...this.listeners]) {
      if (wanted && wanted !== tableName) continue;
      // The write has already happened: a failing view must neither turn it
      // into a failure for the writer nor keep the other views uninformed.
      try {
        listener(event);
      } catch (error) {
        dbDebugLog(() => `change listener for ${tableName} failed: ${error?.message ?? error}`);
      }
    }
  }

  openSyncGate() {
    this.gateDepth += 1;
  }

  closeSyncGate() {
    if (this.gateDepth > 0) this.gateDepth -= 1;
    if (this.gateDepth === 0 && this.gatedTables.size > 0) {
      const tables = [...this.gatedTables];
      this.gatedTables.clear();
      for (const tableName of tables) this.notify(tableName, 'update');
    }
  }
}

export const dbEvents = new DbEvents();

/** Runs fn with the sync gate open, closing it however fn ends; gates nest. */
export async function withSyncGate(fn) {
  dbEvents.openSyncGate();
  try {
    return await fn();
  } finally {
    dbEvents.closeSyncGate();
  }
}
