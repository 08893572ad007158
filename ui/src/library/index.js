export { Mutex } from './mutex.js';
export { SqliteDatabase } from './database.js';
export { SqliteTable, tableWriteQueue } from './table.js';
export { SqliteQuery } from './query.js';
export { SqliteCollection } from './collection.js';
export { dbEvents, withSyncGate } from './events.js';
export { normalizeRow } from './conversions.js';
export { dbDebugLog } from './debugLog.js';
export { LibraryDatabase, db, openLibraryAtStart, checkLibraryAtStart } from './libraryDb.js';
export {
  isLibraryDamage, libraryDamageReason, reportLibraryError, useLibraryDamageStore, LIBRARY_FILE,
} from './libraryDamage.js';
export { channelCategoryIds } from './categoryIds.js';
