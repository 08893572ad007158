import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ChannelLogo } from '../../logos/index.js';
import VirtualList from '../../kit/VirtualList.jsx';

const IDS_PER_READ = 400;
// One collator for the whole sort: the same order as localeCompare, without its per-call set-up.
const collator = new Intl.Collator();
const byName = (a, b) => collator.compare(String(a.name ?? ''), String(b.name ?? ''));

/** The stream ids among `rows` that have an override row. */
async function overriddenIds(query, rows) {
  const ids = new Set();
  for (let i = 0; i < rows.length; i += IDS_PER_READ) {
    const piece = rows.slice(i, i + IDS_PER_READ).map((row) => row.stream_id);
    const found = await query(
      `SELECT stream_id FROM epg_channel_overrides WHERE stream_id IN (${piece.map((_, n) => `$${n + 1}`).join(', ')})`, piece);
    for (const row of found) ids.add(row.stream_id);
  }
  return ids;
}

// A source's channels with their override marks, packed by SQLite into one
// JSON text of [stream id, name, icon, guide id, overridden] lists: a large
// source crosses the bridge as one value instead of as a row object each. The
// source id is the one asked for, so it is not repeated in every list.
const SOURCE_ROWS_SQL = `SELECT c.source_id, json_group_array(json_array(c.stream_id, c.name, c.stream_icon, c.epg_channel_id,
    o.stream_id IS NOT NULL)) AS packed
  FROM channels c LEFT JOIN epg_channel_overrides o ON o.stream_id = c.stream_id
  WHERE c.source_id = $1`;

async function sourceRows(query, sourceId) {
  const [answer] = await query(SOURCE_ROWS_SQL, [sourceId]);
  const rows = [];
  const marked = new Set();
  const source = answer?.source_id;
  for (const [streamId, name, icon, guideId, overridden] of JSON.parse(answer?.packed ?? '[]')) {
    rows.push({ stream_id: streamId, name, stream_icon: icon, epg_channel_id: guideId, source_id: source });
    if (overridden) marked.add(streamId);
  }
  return { rows: rows.sort(byName), marked };
}

/** The list's rows sorted by name and the ids of those with an override: a given channel list, or a source's channels. */
export async function loadChannelListRows({ channelList, sourceId, query }) {
  if (!channelList) return sourceRows(query, sourceId);
  const rows = [...channelList].sort(byName);
  let marked;
  try {
    marked = await overriddenIds(query, rows);
  } catch {
    marked = new Set();
  }
  return { rows, marked };
}

function useListRows({ channelList, sourceId, query }) {
  const [state, setState] = useState({ rows: null, marked: null });
  useEffect(() => {
    let current = true;
    setState({ rows: null, marked: null });
    loadChannelListRows({ channelList, sourceId, query }).then(
      (loaded) => { if (current) setState(loaded); },
      () => { if (current) setState({ rows: [], marked: new Set() }); },
    );
    return () => { current = false; };
  }, [channelList, sourceId, query]);
  return state;
}

/** The channels of a list or source, filtered by name; a click opens one in the Channel tab. */
export default function ChannelListTab({ channelList, sourceId, listName, query, onOpen }) {
  const { t } = useTranslation('epg');
  const { rows, marked } = useListRows({ channelList, sourceId, query });
  const [filter, setFilter] = useState('');
  const scrollRef = useRef(null);
  const shown = useMemo(() => {
    const needle = filter.trim().toLowerCase();
    return (rows ?? []).filter((row) => !needle || String(row.name ?? '').toLowerCase().includes(needle));
  }, [rows, filter]);
  useEffect(() => { scrollRef.current?.scrollTo?.({ top: 0 }); }, [filter, sourceId]);

  return (
    <div className="epg-editor-list-tab">
      <input
        type="search"
        className="epg-editor-filter"
        value={filter}
        placeholder={t('editor.list.filter', { source: listName ? `${listName} ` : '' })}
        onChange={(event) => setFilter(event.target.value)}
      />
      <div className="epg-editor-list-scroll" ref={scrollRef}>
        {rows === null || marked === null
          ? <div className="epg-editor-empty">{t('editor.list.loading')}</div>
          : shown.length === 0
            ? <div className="epg-editor-empty">{t('editor.list.none')}</div>
            : (
              <VirtualList
                items={shown}
                scrollRef={scrollRef}
                estimateItemHeight={57}
                overscan={8}
                getKey={(row) => row.stream_id}
                renderItem={(row) => (
                  <button type="button" className="epg-editor-list-row" title={t('editor.list.rowTitle')} onClick={() => onOpen(row.stream_id)}>
                    <ChannelLogo src={row.stream_icon} name={row.name} className="epg-editor-list-logo" />
                    <span className="epg-editor-list-text">
                      <span className="epg-editor-list-name">{row.name}</span>
                      <span className="epg-editor-list-id">{row.epg_channel_id || '—'}</span>
                    </span>
                    {marked.has(row.stream_id) && <span className="epg-editor-dot" title={t('editor.list.hasOverrides')} />}
                    <span className="epg-editor-chevron" aria-hidden="true">›</span>
                  </button>
                )}
              />
            )}
      </div>
    </div>
  );
}
