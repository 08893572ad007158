import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toEpochMs } from '../epg/index.js';
import { useUIStore } from '../uiState/uiStore.js';
import { createMatchesReader, filterRows, nameOrder } from './epgMatches.js';
import { useEscapeKey } from '../kit/useEscapeKey.js';

export const PAGE_ROWS = 100;
// How close to the end of the list a scroll must come before more rows show.
const NEAR_END_PX = 100;

function useLoaded(load, deps) {
  const [value, setValue] = useState(null);
  useEffect(() => {
    let current = true;
    setValue(null);
    load().then((rows) => current && setValue(rows), () => current && setValue([]));
    return () => {
      current = false;
    };
  }, deps);
  return value;
}

function ProgramList({ programs, language, clockFormat }) {
  const { t } = useTranslation('settings');
  const formats = useMemo(() => ({
    date: new Intl.DateTimeFormat(language || undefined, { month: 'short', day: 'numeric' }),
    time: new Intl.DateTimeFormat(language || undefined, { hour: '2-digit', minute: '2-digit', hour12: clockFormat !== '24h' }),
  }), [language, clockFormat]);
  const shown = (iso, format) => {
    const ms = toEpochMs(iso);
    return Number.isFinite(ms) ? format.format(new Date(ms)) : '';
  };
  if (programs === null) return <p className="epg-matches-empty" role="status">{t('sources.matches.loadingPrograms')}</p>;
  if (programs.length === 0) return <p className="epg-matches-empty">{t('sources.matches.noPrograms')}</p>;
  return (
    <ul className="epg-matches-programs">
      {programs.map((program) => (
        <li key={program.id ?? `${program.start}-${program.title}`} className="epg-matches-program">
          <div className="epg-matches-program-head">
            <span className="epg-matches-program-title">{program.title}</span>
            <span className="epg-matches-program-time">
              {`${shown(program.start, formats.date)} · ${shown(program.start, formats.time)} – ${shown(program.end, formats.time)}`}
            </span>
          </div>
          {program.subtitle && <p className="epg-matches-program-subtitle">{program.subtitle}</p>}
          {program.description && <p className="epg-matches-program-desc">{program.description}</p>}
        </li>
      ))}
    </ul>
  );
}

function ChannelDetail({ row, link, sourceNames, reader }) {
  const { t, i18n } = useTranslation('settings');
  const clockFormat = useUIStore((s) => s.epgClockFormat);
  const programs = useLoaded(() => reader.programs(row, link.id), [row.key, row.cached, link.id, reader]);
  return (
    <div className="epg-matches-detail">
      <div className="epg-matches-detail-head">
        {row.icon ? <img className="epg-matches-icon" src={row.icon} alt="" /> : <span className="epg-matches-icon" aria-hidden="true">📺</span>}
        <div>
          <h4>{row.name}</h4>
          {row.cached ? (
            <p className="theme-hint">{`${t('sources.matches.epgIdTvg')}: ${row.guideId}`}</p>
          ) : (
            <>
              <p className="theme-hint">{`${t('sources.matches.source')}: ${sourceNames.get(String(row.sourceId)) ?? row.sourceId ?? ''}`}</p>
              <p className="theme-hint">{`${t('sources.matches.epgId')}: ${row.guideId || t('sources.matches.none')}`}</p>
            </>
          )}
        </div>
      </div>
      <ProgramList programs={programs} language={i18n.language} clockFormat={clockFormat} />
    </div>
  );
}

/**
 * What a global guide link matched: the library channels it filled and, for
 * a link that keeps its whole guide, every channel of that guide; the chosen
 * channel's programmes beside them.
 */
export default function EpgMatchesViewer({ link, sourceNames = new Map(), reader: givenReader, onClose }) {
  const { t } = useTranslation('settings');
  const reader = useMemo(() => givenReader ?? createMatchesReader(), [givenReader]);
  const [tab, setTab] = useState('matched');
  const [search, setSearch] = useState('');
  const [limit, setLimit] = useState(PAGE_ROWS);
  const [selectedKey, setSelectedKey] = useState(null);
  const matchedIds = link.lastSyncResult?.matchedStreamIds;
  const matched = useLoaded(() => reader.matchedChannels(matchedIds ?? []), [matchedIds, reader]);
  const cached = useLoaded(
    () => (link.saveEntireEpg && tab === 'all' ? reader.cacheChannels(link.id) : Promise.resolve(null)),
    [link.saveEntireEpg, link.id, tab === 'all', reader],
  );
  const rows = tab === 'all' ? cached : matched;
  const filtered = useMemo(() => (rows ? filterRows(rows, search) : null), [rows, search]);
  const ordered = useMemo(() => (filtered ? nameOrder(filtered) : null), [filtered]);
  const visible = useMemo(() => ordered?.first(limit) ?? null, [ordered, limit]);
  const selected = filtered?.find((row) => row.key === selectedKey) ?? null;

  useEffect(() => {
    if (filtered && !filtered.some((row) => row.key === selectedKey)) setSelectedKey(visible[0]?.key ?? null);
  }, [filtered, visible, selectedKey]);

  useEscapeKey(onClose, { first: true });

  const chooseTab = (next) => {
    setTab(next);
    setSearch('');
    setLimit(PAGE_ROWS);
  };
  const onSearch = (text) => {
    setSearch(text);
    setLimit(PAGE_ROWS);
  };
  const onScroll = (event) => {
    const list = event.currentTarget;
    if (list.scrollHeight - list.scrollTop - list.clientHeight > NEAR_END_PX) return;
    setLimit((current) => (filtered && current < filtered.length ? current + PAGE_ROWS : current));
  };

  let empty = null;
  if (filtered === null) empty = t('sources.matches.loadingChannels');
  else if (filtered.length === 0 && tab === 'all') empty = t(search.trim() ? 'sources.matches.noMatchingCache' : 'sources.matches.noCache');
  else if (filtered.length === 0) empty = t(search.trim() ? 'sources.matches.noMatching' : 'sources.matches.noMatched');
  const tabs = [['matched', t('sources.matches.matchedTab', { count: matched?.length ?? matchedIds?.length ?? 0 })]];
  if (link.saveEntireEpg) tabs.push(['all', t('sources.matches.allTab')]);

  return (
    <div className="modal-backdrop epg-matches-backdrop" role="presentation" onMouseDown={onClose}>
      <div className="modal epg-matches-modal" role="dialog" aria-modal="true" aria-label={t('sources.matches.title')} onMouseDown={(event) => event.stopPropagation()}>
        <header className="epg-matches-header">
          <h3>{`${t('sources.matches.title')} — ${link.name}`}</h3>
          <button type="button" className="btn-secondary source-icon-btn" title={t('sources.matches.close')} aria-label={t('sources.matches.close')} onClick={onClose}>✕</button>
        </header>
        <div className="epg-matches-body">
          <aside className="epg-matches-side">
            <div className="pill-tabs" role="tablist">
              {tabs.map(([id, label]) => (
                <button key={id} type="button" role="tab" aria-selected={tab === id} className={`pill-tab${tab === id ? ' active' : ''}`} onClick={() => chooseTab(id)}>{label}</button>
              ))}
            </div>
            <input
              type="search"
              value={search}
              placeholder={t(tab === 'all' ? 'sources.matches.searchAll' : 'sources.matches.searchMatched')}
              aria-label={t(tab === 'all' ? 'sources.matches.searchAll' : 'sources.matches.searchMatched')}
              onChange={(event) => onSearch(event.target.value)}
            />
            {empty ? (
              <p className="epg-matches-empty" role={filtered === null ? 'status' : undefined}>{empty}</p>
            ) : (
              <ul className="epg-matches-list" role="listbox" aria-label={tabs.find(([id]) => id === tab)[1]} onScroll={onScroll}>
                {visible.map((row) => (
                  <li
                    key={row.key}
                    role="option"
                    aria-selected={row.key === selectedKey}
                    className={`epg-matches-row${row.key === selectedKey ? ' active' : ''}`}
                    onClick={() => setSelectedKey(row.key)}
                  >
                    <span className="epg-matches-row-name">{row.name}</span>
                    {row.guideId && <span className="epg-matches-row-id">{row.guideId}</span>}
                  </li>
                ))}
              </ul>
            )}
          </aside>
          {selected ? (
            <ChannelDetail key={`${tab}:${selected.key}`} row={selected} link={link} sourceNames={sourceNames} reader={reader} />
          ) : (
            <p className="epg-matches-empty epg-matches-detail">{t('sources.matches.selectChannel')}</p>
          )}
        </div>
      </div>
    </div>
  );
}
