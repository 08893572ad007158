import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../settings/index.js';
import { useEscapeKey } from '../kit/useEscapeKey.js';
import { channelCategoryIds } from '../library/index.js';
import { loadCategoryChannels, loadPickerTree, searchPickerChannels, searchTextOfNetwork } from './channelRows.js';
import './showChannelPicker.css';

const MIN_SEARCH = 2;

function ChannelRow({ channel, selected, onPick }) {
  return (
    <li>
      <button type="button" className={`scp-channel${selected ? ' selected' : ''}`} onClick={() => onPick(channel)}>
        <span className="scp-mark" aria-hidden="true">{selected ? '✓' : '+'}</span>
        {channel.stream_icon && <img className="scp-logo" src={channel.stream_icon} alt="" />}
        <span className="scp-channel-name">{channel.name}</span>
      </button>
    </li>
  );
}

/**
 * Picks one live channel by browsing the playlists or by name. `onSelect`
 * gets the channel row, or null to clear the caller's channel; `onClose`
 * follows either. `db` and `listSources` stand for the library and the
 * source list.
 */
export default function ShowChannelPicker({ currentChannelName = null, networkName = null, onSelect, onClose, db, listSources }) {
  const { t } = useTranslation('tvShows');
  const maxResults = useSettingsStore((state) => state.maxSearchResults) ?? 1000;
  const [search, setSearch] = useState(() => searchTextOfNetwork(networkName));
  const [open, setOpen] = useState({});
  const [selected, setSelected] = useState(null);
  const [tree, setTree] = useState(null);
  const [loaded, setLoaded] = useState([]);
  const [loadingCategory, setLoadingCategory] = useState(null);
  const requested = useRef(new Set());
  const [results, setResults] = useState({ text: '', rows: [], done: true });
  const searchRef = useRef(null);
  const services = useMemo(() => ({ db, listSources }), [db, listSources]);

  useEscapeKey(onClose, { first: true });
  useEffect(() => searchRef.current?.focus(), []);

  useEffect(() => {
    let live = true;
    loadPickerTree(services).then((next) => { if (live) setTree(next); });
    return () => { live = false; };
  }, [services]);

  const query = search.trim();
  useEffect(() => {
    if (!tree || query.length < MIN_SEARCH) return undefined;
    let live = true;
    setResults({ text: query, rows: [], done: false });
    searchPickerChannels(query, { ...tree, limit: maxResults }, services)
      .catch(() => [])
      .then((rows) => { if (live) setResults({ text: query, rows, done: true }); });
    return () => { live = false; };
  }, [query, tree, maxResults, services]);

  const toggle = (id) => setOpen((state) => ({ ...state, [id]: !state[id] }));

  const openCategory = (category) => {
    toggle(category.category_id);
    const key = category.category_id;
    if (requested.current.has(key)) return;
    requested.current.add(key);
    setLoadingCategory(key);
    loadCategoryChannels(category.source_id, key, services).then((rows) => {
      setLoaded((list) => {
        const seen = new Set(list.map((row) => String(row.stream_id)));
        return [...list, ...rows.filter((row) => !seen.has(String(row.stream_id)))];
      });
    }, () => requested.current.delete(key)).finally(() => setLoadingCategory((at) => (at === key ? null : at)));
  };

  const channelsOf = (category) => loaded.filter((row) => String(row.source_id) === category.source_id
    && channelCategoryIds(row.category_ids).includes(category.category_id));

  const sourceNames = new Map((tree?.sources ?? []).map((source) => [source.id, source.name]));

  function renderTree() {
    return (
      <ul className="scp-tree">
        {tree.sources.map((source) => {
          const categories = tree.categories.filter((category) => category.source_id === source.id);
          return (
            <li key={source.id}>
              <button type="button" className="scp-node" aria-expanded={Boolean(open[source.id])} onClick={() => toggle(source.id)}>
                <span aria-hidden="true">{open[source.id] ? '▼' : '▶'}</span>
                <span className="scp-node-name">{source.name}</span>
                <span className="scp-count">{t('showChannelPicker.cats', { count: categories.length })}</span>
              </button>
              {open[source.id] && (
                <ul className="scp-tree nested">
                  {categories.map((category) => {
                    const channels = channelsOf(category);
                    const isOpen = Boolean(open[category.category_id]);
                    const wasLoaded = requested.current.has(category.category_id) && loadingCategory !== category.category_id;
                    return (
                      <li key={category.category_id}>
                        <button type="button" className="scp-node" aria-expanded={isOpen} onClick={() => openCategory(category)}>
                          <span aria-hidden="true">{isOpen ? '▼' : '▶'}</span>
                          <span className="scp-node-name">{category.category_name}</span>
                          {wasLoaded && <span className="scp-count">{channels.length}</span>}
                        </button>
                        {isOpen && (
                          <ul className="scp-channels">
                            {channels.length === 0 && loadingCategory === category.category_id && <li className="scp-note">{t('showChannelPicker.loading')}</li>}
                            {channels.length === 0 && wasLoaded && <li className="scp-note">{t('showChannelPicker.noChannels')}</li>}
                            {channels.map((channel) => (
                              <ChannelRow key={channel.stream_id} channel={channel} selected={selected?.stream_id === channel.stream_id} onPick={setSelected} />
                            ))}
                          </ul>
                        )}
                      </li>
                    );
                  })}
                </ul>
              )}
            </li>
          );
        })}
      </ul>
    );
  }

  function renderResults() {
    const current = results.text === query ? results : { rows: [], done: query.length < MIN_SEARCH };
    if (!current.done) return <p className="scp-note">{t('showChannelPicker.searching')}</p>;
    if (current.rows.length === 0) return <p className="scp-note">{t('showChannelPicker.noResults', { query: search })}</p>;
    const groups = new Map();
    for (const row of current.rows) {
      const id = String(row.source_id ?? '');
      if (!groups.has(id)) groups.set(id, []);
      groups.get(id).push(row);
    }
    return (
      <ul className="scp-tree">
        {[...groups].map(([id, rows]) => (
          <li key={id}>
            <div className="scp-node static">
              <span aria-hidden="true">▼</span>
              <span className="scp-node-name">{sourceNames.get(id) ?? t('showChannelPicker.unknownSource')}</span>
              <span className="scp-count">{rows.length}</span>
            </div>
            <ul className="scp-channels">
              {rows.map((channel) => (
                <ChannelRow key={channel.stream_id} channel={channel} selected={selected?.stream_id === channel.stream_id} onPick={setSelected} />
              ))}
            </ul>
          </li>
        ))}
      </ul>
    );
  }

  const finish = (channel) => {
    onSelect?.(channel);
    onClose?.();
  };

  return (
    <div className="modal-backdrop scp-backdrop" role="presentation" onClick={(event) => { if (event.target === event.currentTarget) onClose?.(); }}>
      <div className="modal scp-dialog" role="dialog" aria-modal="true" aria-labelledby="scp-title">
        <div className="scp-head">
          <h3 id="scp-title">{t('showChannelPicker.title')}</h3>
          <button type="button" className="scp-close" aria-label={t('showChannelPicker.close')} onClick={onClose}>✕</button>
        </div>
        {currentChannelName && <p className="scp-line">{t('showChannelPicker.current')}: <strong>{currentChannelName}</strong></p>}
        {selected && <p className="scp-line">{t('showChannelPicker.newSelection')}: <strong>{selected.name}</strong></p>}
        <input
          ref={searchRef}
          className="scp-search"
          type="search"
          value={search}
          placeholder={t('showChannelPicker.searchPlaceholder')}
          onChange={(event) => setSearch(event.target.value)}
        />
        <div className="scp-body">
          {!tree && <p className="scp-note">{t('showChannelPicker.loading')}</p>}
          {tree && (search.trim() ? renderResults() : renderTree())}
        </div>
        <div className="scp-foot">
          <span className="scp-hint">{t('showChannelPicker.hint')}</span>
          {currentChannelName && (
            <button type="button" className="btn-secondary" onClick={() => finish(null)}>{t('showChannelPicker.clear')}</button>
          )}
          <button type="button" className="btn-primary" disabled={!selected} onClick={() => finish(selected)}>{t('showChannelPicker.set')}</button>
        </div>
      </div>
    </div>
  );
}
