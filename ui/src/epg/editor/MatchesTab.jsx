import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import VirtualList from '../../kit/VirtualList.jsx';
import SegmentSwitch from './SegmentSwitch.jsx';
import { allNodeKeys, feedLockState, flattenMatchTree, groupMatches, matchFigures } from './matchTree.js';

const collator = new Intl.Collator();

function LockChips({ locked, elsewhere }) {
  const { t } = useTranslation('epg');
  return (
    <>
      {locked > 0 && <span className="epg-matches-chip lock" title={t('matches.locked')}>{`🔒 ${locked}`}</span>}
      {elsewhere > 0 && <span className="epg-matches-chip elsewhere" title={t('matches.elsewhere')}>{`↗ ${elsewhere}`}</span>}
    </>
  );
}

/**
 * Every channel with an override row, by source and category, with its feed
 * lock: opened in the editor from here, or its locks released one by one or
 * per node (armed by a first press).
 */
export default function MatchesTab({ active, store, sourceNames, onOpen, onTotal }) {
  const { t } = useTranslation('epg');
  const [rows, setRows] = useState([]);
  const [loaded, setLoaded] = useState(false);
  const [categories, setCategories] = useState(() => new Map());
  const [search, setSearch] = useState('');
  const [lockFilter, setLockFilter] = useState('all');
  const [expanded, setExpanded] = useState(() => new Set());
  const [armed, setArmed] = useState(null);
  const scrollRef = useRef(null);
  const offset = useRef(0);

  useEffect(() => {
    if (!active) return undefined;
    let current = true;
    store.loadEpgMatches().then((list) => { if (current) setRows(list); }, () => {}).finally(() => { if (current) setLoaded(true); });
    if (categories.size === 0) {
      store.loadMatchCategories().then((map) => { if (current && map?.size) setCategories(map); }, () => {});
    }
    return () => { current = false; };
  }, [active, store]); // eslint-disable-line react-hooks/exhaustive-deps

  const labels = useMemo(() => ({
    source: (id) => (id === null || id === undefined ? '—' : sourceNames.get(String(id)) ?? String(id)),
    feed: (ref) => sourceNames.get(String(ref)) ?? String(ref),
    noCategory: t('matches.noCategory'),
  }), [sourceNames, t]);
  const groups = useMemo(() => groupMatches({
    rows, search, lockFilter, labels, categories, compare: collator.compare,
  }), [rows, search, lockFilter, labels, categories]);
  const searching = search.trim() !== '';
  const flat = useMemo(() => flattenMatchTree(groups, expanded, searching), [groups, expanded, searching]);
  const figures = matchFigures(groups);
  const nodeKeys = useMemo(() => allNodeKeys(groups), [groups]);
  const allOpen = nodeKeys.every((key) => expanded.has(key));

  useEffect(() => { onTotal?.(figures.total); }, [figures.total, onTotal]);

  useEffect(() => {
    offset.current = 0;
    if (scrollRef.current) scrollRef.current.scrollTop = 0;
  }, [search, lockFilter]);
  useLayoutEffect(() => {
    const element = scrollRef.current;
    if (active && element && Math.abs(element.scrollTop - offset.current) > 1) element.scrollTop = offset.current;
  });

  const toggle = (key) => {
    setArmed(null);
    setExpanded((previous) => {
      const next = new Set(previous);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });
  };

  const dropFeeds = (ids) => setRows((previous) => previous.map((row) => (ids.has(row.streamId) ? { ...row, feedRef: null } : row)));

  const releaseOne = async (streamId) => {
    try {
      if (await store.releaseFeedPin(streamId)) dropFeeds(new Set([streamId]));
    } catch {
      // the row stays as it was
    }
  };

  const releaseNode = async (node) => {
    if (armed !== node.key) {
      setArmed(node.key);
      return;
    }
    setArmed(null);
    try {
      const count = await store.releaseFeedPins(node.releaseIds);
      if (count > 0) dropFeeds(new Set(node.releaseIds));
    } catch {
      // the rows stay as they were
    }
  };

  const renderRow = (entry) => {
    if (entry.type === 'channel') {
      const { row } = entry;
      const state = feedLockState(row);
      return (
        <div className="epg-matches-row channel" style={{ paddingLeft: 12 + entry.depth * 18 }}>
          <button type="button" className="epg-matches-open" title={t('matches.rowTitle')} onClick={() => onOpen(row.streamId)}>
            <span className="epg-matches-name">{row.channelName || row.streamId}</span>
            <span className="epg-matches-id">{row.epgChannelId || '—'}</span>
          </button>
          {row.matchByAlias && <span className="epg-matches-chip alias">{t('matches.myName')}</span>}
          {state === 'none'
            ? <span className="epg-matches-chip none">{t('matches.noLock')}</span>
            : (
              <span className={`epg-matches-chip lock ${state}`} title={t('matches.lockedTo', { name: labels.feed(row.feedRef) })}>
                {`🔒 ${labels.feed(row.feedRef)}`}
              </span>
            )}
          {String(row.feedRef ?? '').trim() && (
            <button type="button" onClick={() => releaseOne(row.streamId)}>{t('matches.release')}</button>
          )}
        </div>
      );
    }
    return (
      <div className={`epg-matches-row ${entry.type}`} style={{ paddingLeft: 12 + entry.depth * 18 }}>
        <button type="button" className="epg-matches-node" aria-expanded={entry.expanded} onClick={() => toggle(entry.key)}>
          <span className="epg-editor-chevron" aria-hidden="true">{entry.expanded ? '▾' : '▸'}</span>
          <span className="epg-matches-name">{entry.label}</span>
          <span className="epg-matches-count">{entry.count}</span>
        </button>
        <LockChips locked={entry.locked} elsewhere={entry.elsewhere} />
        {entry.releaseIds.length > 0 && (
          <button type="button" className={armed === entry.key ? 'primary' : ''} onClick={() => releaseNode(entry)}>
            {t(armed === entry.key ? 'matches.confirmRelease' : 'matches.releaseAll')}
          </button>
        )}
      </div>
    );
  };

  return (
    <div className="epg-matches-tab">
      <div className="epg-matches-figures">
        <div className="epg-automatch-figure accent"><strong>{figures.total}</strong><span>{t('matches.mapped')}</span></div>
        <div className={`epg-automatch-figure${figures.locked > 0 ? ' warning' : ''}`}><strong>{figures.locked}</strong><span>{t('matches.locked')}</span></div>
        <div className={`epg-automatch-figure${figures.elsewhere > 0 ? ' info' : ''}`}><strong>{figures.elsewhere}</strong><span>{t('matches.elsewhere')}</span></div>
      </div>
      <div className="epg-matches-tools">
        <input type="text" value={search} placeholder={t('matches.placeholder')} onChange={(event) => setSearch(event.target.value)} />
        <span className="epg-matches-show">{t('matches.show')}</span>
        <SegmentSwitch
          value={lockFilter}
          onChange={setLockFilter}
          options={[
            { value: 'all', label: t('matches.all') },
            { value: 'locked', label: t('matches.anyLock') },
            { value: 'elsewhere', label: t('matches.elsewhere') },
          ]}
        />
        {!searching && (
          <>
            <button type="button" disabled={allOpen} onClick={() => setExpanded(new Set(nodeKeys))}>{t('matches.expandAll')}</button>
            <button
              type="button"
              disabled={expanded.size === 0}
              onClick={() => {
                setArmed(null);
                setExpanded(new Set());
              }}
            >
              {t('matches.collapseAll')}
            </button>
          </>
        )}
      </div>
      <div className="epg-matches-summary">
        {`${t('matches.summary')} ${figures.total} · ${figures.locked} ${t('matches.locked')} · ${figures.elsewhere} ${t('matches.elsewhere')}`}
      </div>
      <div
        className="epg-matches-scroll"
        ref={scrollRef}
        onScroll={(event) => { offset.current = event.currentTarget.scrollTop; }}
      >
        {!loaded && <div className="epg-editor-empty">{t('matches.loading')}</div>}
        {loaded && rows.length === 0 && <div className="epg-editor-empty">{t('matches.none')}</div>}
        {loaded && rows.length > 0 && flat.length === 0 && <div className="epg-editor-empty">{t('matches.noneFound')}</div>}
        {flat.length > 0 && (
          <VirtualList items={flat} scrollRef={scrollRef} estimateItemHeight={52} overscan={8} getKey={(entry) => entry.key} renderItem={renderRow} />
        )}
      </div>
    </div>
  );
}
