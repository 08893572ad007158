import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import VirtualList from '../kit/VirtualList.jsx';
import { useSettingsStore } from '../settings/index.js';
import { ChannelLogo } from '../logos/index.js';
import {
  SEARCH_MIN_LENGTH, defaultServices, groupBySource, loadCategoryChannels, loadSourceTree, searchSourceChannels,
} from './channelData.js';
import { shownName } from './sortAZ.js';
import './dialogs.css';

const ROW_HEIGHT = 34;
const categoryKey = (sourceId, categoryId) => `${sourceId}\u0000${categoryId}`;
const toggled = (set, key) => {
  const next = new Set(set);
  if (next.has(key)) next.delete(key);
  else next.add(key);
  return next;
};

// The tree's visible rows, flat, so that one virtual list draws them all.
function treeRows(sources, openSources, openCategories, channelsOf) {
  const rows = [];
  for (const source of sources) {
    const sourceOpen = openSources.has(source.id);
    rows.push({ kind: 'source', key: `s:${source.id}`, source, open: sourceOpen });
    if (!sourceOpen) continue;
    for (const category of source.categories) {
      const key = categoryKey(source.id, category.id);
      const open = openCategories.has(key);
      rows.push({ kind: 'category', key: `c:${key}`, source, category, open });
      if (!open) continue;
      const channels = channelsOf.get(key);
      if (channels === undefined) rows.push({ kind: 'note', key: `l:${key}`, text: null });
      else if (channels.length === 0) rows.push({ kind: 'note', key: `n:${key}`, text: 'noChannels' });
      else for (const channel of channels) rows.push({ kind: 'channel', key: `h:${key}:${channel.stream_id}`, channel, depth: 2 });
    }
  }
  return rows;
}

function resultRows(groups) {
  return groups.flatMap((group) => [
    { kind: 'group', key: `g:${group.sourceId}`, name: group.name },
    ...group.channels.map((channel) => ({ kind: 'channel', key: `r:${channel.stream_id}`, channel, depth: 1 })),
  ]);
}

/**
 * The enabled sources as a source → category → channel tree, with a name
 * search across them. `isMember(streamId)` marks a channel "✓" (else "+");
 * a click on a channel calls `onPick(channelRow)`. Texts come from the `ns`
 * namespace, under `keyPrefix` when one is given.
 */
export default function ChannelPickerTree({ isMember, onPick, ns = 'customGroup', keyPrefix, services = defaultServices }) {
  const { t } = useTranslation(ns, keyPrefix ? { keyPrefix } : undefined);
  // The keys are looked up in whichever namespace the caller names.
  const tr = (key, values) => t(key, values);
  const maxResults = useSettingsStore((s) => s.maxSearchResults);
  const [sources, setSources] = useState(null);
  const [openSources, setOpenSources] = useState(() => new Set());
  const [openCategories, setOpenCategories] = useState(() => new Set());
  const [channelsOf, setChannelsOf] = useState(() => new Map());
  const [text, setText] = useState('');
  const [search, setSearch] = useState({ query: '', rows: null });
  const requested = useRef(new Set());
  const scrollRef = useRef(null);
  const servicesRef = useRef(services);
  servicesRef.current = services;

  useEffect(() => {
    let live = true;
    loadSourceTree(servicesRef.current).catch(() => []).then((tree) => {
      if (live) setSources(tree);
    });
    return () => { live = false; };
  }, []);

  const query = text.trim();
  const searching = query.length >= SEARCH_MIN_LENGTH;
  const sourceIds = useMemo(() => (sources ?? []).map((source) => source.id), [sources]);
  useEffect(() => {
    if (!searching || sources === null) return undefined;
    let live = true;
    setSearch({ query, rows: null });
    searchSourceChannels(servicesRef.current, { text: query, sourceIds, limit: maxResults })
      .catch(() => [])
      .then((rows) => {
        if (live) setSearch({ query, rows });
      });
    return () => { live = false; };
  }, [query, searching, sourceIds, maxResults, sources]);

  const openCategory = (source, category) => {
    const key = categoryKey(source.id, category.id);
    setOpenCategories((open) => toggled(open, key));
    if (requested.current.has(key)) return;
    requested.current.add(key);
    loadCategoryChannels(servicesRef.current, source.id, category.id).catch(() => []).then((channels) => {
      setChannelsOf((current) => new Map(current).set(key, channels));
    });
  };

  let rows = [];
  let note = null;
  if (sources === null) note = tr('loadingSources');
  else if (searching) {
    if (search.rows === null || search.query !== query) note = tr('searching');
    else if (search.rows.length === 0) note = tr('noResults', { query });
    else rows = resultRows(groupBySource(search.rows, sources));
  } else if (sources.length === 0) note = tr('noChannels');
  else rows = treeRows(sources, openSources, openCategories, channelsOf);

  const renderRow = (row) => {
    if (row.kind === 'source') {
      return (
        <button type="button" className="picker-row picker-source" aria-expanded={row.open}
          onClick={() => setOpenSources((open) => toggled(open, row.source.id))}>
          <span className="picker-caret" aria-hidden="true">{row.open ? '▾' : '▸'}</span>
          <span className="picker-label">{row.source.name}</span>
          <span className="picker-count">{row.source.categories.length}</span>
        </button>
      );
    }
    if (row.kind === 'category') {
      return (
        <button type="button" className="picker-row picker-category" aria-expanded={row.open}
          onClick={() => openCategory(row.source, row.category)}>
          <span className="picker-caret" aria-hidden="true">{row.open ? '▾' : '▸'}</span>
          <span className="picker-label">{row.category.name}</span>
        </button>
      );
    }
    if (row.kind === 'group') {
      return <div className="picker-row picker-group">{row.name ?? tr('unknownSource')}</div>;
    }
    if (row.kind === 'note') {
      return <div className="picker-row picker-note">{row.text ? tr(row.text) : '…'}</div>;
    }
    const member = Boolean(isMember?.(row.channel.stream_id));
    const name = shownName(row.channel);
    return (
      <button type="button" className={`picker-row picker-channel depth-${row.depth}${member ? ' is-member' : ''}`}
        data-stream-id={row.channel.stream_id} onClick={() => onPick?.(row.channel)}>
        <ChannelLogo src={row.channel.stream_icon} name={row.channel.alias || row.channel.name} className="live-dialog-logo" />
        <span className="picker-label">{name}</span>
        <span className="picker-mark" aria-hidden="true">{member ? '✓' : '+'}</span>
      </button>
    );
  };

  return (
    <div className="channel-picker">
      <input
        className="picker-search"
        type="search"
        value={text}
        placeholder={tr('searchPlaceholder')}
        aria-label={tr('searchPlaceholder')}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          // Escape empties the search first; an empty one leaves Escape to the dialog.
          if (event.key === 'Escape' && text) {
            event.preventDefault();
            setText('');
          }
        }}
      />
      <div className="picker-body" ref={scrollRef}>
        {note !== null && <p className="picker-note">{note}</p>}
        <VirtualList items={rows} getKey={(row) => row.key} estimateItemHeight={ROW_HEIGHT} scrollRef={scrollRef}
          renderItem={renderRow} />
      </div>
    </div>
  );
}
