// The one column list of each DVR table in kemra.db. The page and the native
// DVR database both create these tables when they are missing and add any
// column of the list a table lacks, so whichever side starts first, the file
// ends with the same layout. A column is NOT NULL only where every writer
// always fills it. No table here declares a foreign key: channels and sources
// come and go with every sync, and a schedule or recording must outlive them.

export const DVR_TABLES = {
  dvr_schedules: {
    columns: [
      ['id', 'INTEGER PRIMARY KEY AUTOINCREMENT'],
      ['source_id', 'TEXT NOT NULL'],
      ['channel_id', 'TEXT NOT NULL'],
      ['channel_name', 'TEXT NOT NULL'],
      ['program_title', 'TEXT NOT NULL'],
      ['scheduled_start', 'INTEGER NOT NULL'],
      ['scheduled_end', 'INTEGER NOT NULL'],
      ['start_padding_sec', 'INTEGER DEFAULT 60'],
      ['end_padding_sec', 'INTEGER DEFAULT 300'],
      ['status', "TEXT NOT NULL DEFAULT 'scheduled'"],
      ['series_match_title', 'TEXT'],
      ['recurrence', 'TEXT'],
      ['created_at', 'INTEGER NOT NULL'],
      ['started_at', 'INTEGER'],
      ['stream_url', 'TEXT'],
    ],
    indexes: [
      ['idx_dvr_schedules_status', 'status'],
      ['idx_dvr_schedules_time', 'scheduled_start, scheduled_end'],
      ['idx_dvr_schedules_source', 'source_id'],
    ],
  },
  dvr_recordings: {
    columns: [
      ['id', 'INTEGER PRIMARY KEY AUTOINCREMENT'],
      ['schedule_id', 'INTEGER'],
      ['file_path', 'TEXT NOT NULL UNIQUE'],
      ['filename', 'TEXT NOT NULL'],
      ['channel_name', 'TEXT NOT NULL'],
      ['program_title', 'TEXT NOT NULL'],
      ['size_bytes', 'INTEGER DEFAULT 0'],
      ['scheduled_start', 'INTEGER'],
      ['scheduled_end', 'INTEGER'],
      ['actual_start', 'INTEGER'],
      ['actual_end', 'INTEGER'],
      ['duration_sec', 'INTEGER'],
      ['status', "TEXT NOT NULL DEFAULT 'recording'"],
      ['error_message', 'TEXT'],
      ['keep_until', 'INTEGER'],
      ['auto_delete_policy', "TEXT DEFAULT 'space_needed'"],
      ['created_at', 'INTEGER NOT NULL'],
      ['thumbnail_path', 'TEXT'],
      ['progress_seconds', 'INTEGER DEFAULT 0'],
      ['last_watched_at', 'INTEGER'],
      ['stream_type', 'TEXT'],
      ['reconnect_strategy', 'TEXT'],
      ['stop_reason', 'TEXT'],
      ['covered_sec', 'INTEGER'],
    ],
    indexes: [
      ['idx_dvr_recordings_schedule', 'schedule_id'],
      ['idx_dvr_recordings_status', 'status'],
      ['idx_dvr_recordings_keep', 'keep_until'],
    ],
  },
  dvr_settings: {
    columns: [
      ['key', 'TEXT PRIMARY KEY'],
      ['value', 'TEXT NOT NULL'],
    ],
    indexes: [],
  },
};

export const DVR_TABLE_NAMES = Object.keys(DVR_TABLES);

/** CREATE TABLE IF NOT EXISTS for a DVR table, optionally under another name. */
export function dvrCreateTableSql(table, as = table) {
  const columns = DVR_TABLES[table].columns.map(([name, decl]) => `"${name}" ${decl}`);
  return `CREATE TABLE IF NOT EXISTS "${as}" (${columns.join(', ')})`;
}

export function dvrIndexSql(table) {
  return DVR_TABLES[table].indexes.map(
    ([name, columns]) => `CREATE INDEX IF NOT EXISTS ${name} ON ${table}(${columns})`,
  );
}

/**
 * The declaration with which a missing column can be added to an existing
 * table, or null for the key. SQLite adds no UNIQUE column and no NOT NULL
 * column without a default, so those are added without that constraint.
 */
export function addableDeclaration(decl) {
  if (/PRIMARY KEY/i.test(decl)) return null;
  let out = decl.replace(/\s+UNIQUE\b/i, '');
  if (!/\bDEFAULT\b/i.test(out)) out = out.replace(/\s+NOT NULL\b/i, '');
  return out;
}

/** The canonical layout as data, for the shared fixture the native side checks. */
export function dvrLayout() {
  const layout = {};
  for (const table of DVR_TABLE_NAMES) {
    layout[table] = {
      create: dvrCreateTableSql(table),
      columns: DVR_TABLES[table].columns.map(([name, declaration]) => ({
        name,
        declaration,
        add: addableDeclaration(declaration),
      })),
      indexes: dvrIndexSql(table),
    };
  }
  return layout;
}
