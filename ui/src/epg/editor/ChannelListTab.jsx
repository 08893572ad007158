import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import ChannelLogo from '../../logos/ChannelLogo.jsx';
import VirtualList from '../../guide/VirtualList.jsx';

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

/** The list's rows sorted by name and the ids of those with an override: a given channel list, or a source's channels. */
export async function loadChannelListRows({ channelList, sourceId, query }) {
  const rows = channelList
    ? [...channelList].sort(byName)
    : (await query('SELECT stream_id, name, stream_icon, epg_channel_id, source_id FROM channels WHERE source_id = $1', [sourceId]))
      .sort(byName);
  let marked;
  try {
    marked = channelList
      ? await overriddenIds(query, rows)
      : new Set((await query(
        'SELECT o.stream_id FROM epg_channel_overrides o JOIN channels c ON c.stream_id = o.stream_id WHERE c.source_id = $1',
        [sourceId],
      )).map((row) => row.stream_id));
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
