// Quality badges written from the page: the same keep-when-null upsert as the
// native bulk writer, so a probe that did not measure a value keeps the one
// measured before.

const METADATA_COLUMNS = [
  'stream_id', 'source_id', 'resolution_width', 'resolution_height', 'fps', 'audio_channels', 'quality_label',
  'video_bitrate_kbps', 'audio_bitrate_kbps', 'bitrate_kbps', 'last_updated',
];
// The owner and the save time always follow the newest write.
const ALWAYS_REPLACED = new Set(['source_id', 'last_updated']);

const UPSERT_SQL = [
  `INSERT INTO channelMetadata (${METADATA_COLUMNS.join(', ')})`,
  `VALUES (${METADATA_COLUMNS.map(() => '?').join(', ')})`,
  'ON CONFLICT(stream_id) DO UPDATE SET',
  METADATA_COLUMNS.slice(1).map((column) => (ALWAYS_REPLACED.has(column)
    ? `${column} = excluded.${column}`
    : `${column} = COALESCE(excluded.${column}, channelMetadata.${column})`)).join(', '),
].join(' ');

export function createMetadataWrites(ctx) {
  return {
    /** Upserts `rows` in one transaction; answers the row count. Sends no notice: the caller does. */
    upsertChannelMetadata(rows) {
      if (!Array.isArray(rows) || rows.length === 0) return Promise.resolve(0);
      return ctx.unit(async () => {
        for (const row of rows) {
          await ctx.db.execute(UPSERT_SQL, METADATA_COLUMNS.map((column) => row[column] ?? null));
        }
        return rows.length;
      });
    },
  };
}
