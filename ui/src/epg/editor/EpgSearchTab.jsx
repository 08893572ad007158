import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import SegmentSwitch from './SegmentSwitch.jsx';
import { formatProgramTime } from './programTimes.js';

export const SEARCH_PAUSE_MS = 300;
const SEARCH_LIMIT = 50;
const SUGGEST_LIMIT = 10;
const PREVIEW_DAYS = 3;

/** The score badge's grade. */
export function scoreGrade(score) {
  if (score >= 0.85) return 'high';
  if (score >= 0.6) return 'medium';
  if (score >= 0.35) return 'low';
  return 'poor';
}

function Preview({ candidate, store, language, clockFormat }) {
  const { t } = useTranslation('epg');
  const [programs, setPrograms] = useState(null);
  useEffect(() => {
    let current = true;
    store.loadEpgChannelPrograms(candidate.id, PREVIEW_DAYS, candidate.source_id).then(
      (rows) => { if (current) setPrograms(rows.filter((row) => !row.is_deleted)); },
      () => { if (current) setPrograms([]); },
    );
    return () => { current = false; };
  }, [candidate, store]);
  return (
    <div className="epg-search-preview">
      <strong>{`${t('epgSearch.programsFor')} ${candidate.display_name}`}</strong>
      {programs === null && <div className="epg-editor-empty">{t('epgSearch.loadingPrograms')}</div>}
      {programs?.length === 0 && <div className="epg-editor-empty">{t('epgSearch.noPrograms')}</div>}
      {programs?.length > 0 && (
        <ul className="epg-search-preview-list">
          {programs.map((program) => (
            <li key={program.id}>
              <span className="epg-search-preview-time">{formatProgramTime(program.start, language, clockFormat)}</span>
              <span>{program.title}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

/**
 * Guide channels looked up by name for the open channel: typed (after a
 * pause) or scored against the channel's name, previewed, and applied.
 */
export default function EpgSearchTab({
  store, channel, channelName, matchName, sourceId, sourceNames, language, clockFormat, onApply,
}) {
  const { t } = useTranslation('epg');
  const [query, setQuery] = useState('');
  const [scope, setScope] = useState('source');
  const [nameSet, setNameSet] = useState('m3u');
  const [results, setResults] = useState([]);
  const [searched, setSearched] = useState(false);
  const [searching, setSearching] = useState(false);
  const [suggesting, setSuggesting] = useState(false);
  const [preview, setPreview] = useState(null);
  const [applying, setApplying] = useState(null);
  const inputRef = useRef(null);
  const scopeSource = scope === 'source' ? sourceId ?? undefined : undefined;

  useEffect(() => { inputRef.current?.focus(); }, []);

  useEffect(() => {
    const text = query.trim();
    if (!text) {
      setResults([]);
      setSearched(false);
      setSearching(false);
      return undefined;
    }
    let current = true;
    setSearching(true);
    const timer = setTimeout(() => {
      store.searchEpgChannels(text, scopeSource, SEARCH_LIMIT, nameSet).then(
        (rows) => { if (current) setResults(rows); },
        () => {},
      ).finally(() => {
        if (!current) return;
        setSearching(false);
        setSearched(true);
      });
    }, SEARCH_PAUSE_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [query, scopeSource, nameSet, store]);

  const autoMatch = async () => {
    setSuggesting(true);
    try {
      const rows = await store.suggestEpgChannels(matchName, scopeSource, SUGGEST_LIMIT, nameSet);
      setResults(rows);
      if (rows.length > 0) setQuery(rows[0].display_name ?? '');
    } catch {
      // a failed suggestion shows nothing
    } finally {
      setSuggesting(false);
    }
  };

  const apply = async (candidate) => {
    setApplying(candidate);
    try {
      await onApply(candidate);
    } catch {
      // the row stays for another try
    } finally {
      setApplying(null);
    }
  };

  const target = channelName || t('epgSearch.selectedChannel');
  const feedName = (ref) => sourceNames.get(String(ref)) ?? ref;
  return (
    <div className="epg-search-tab">
      <p className="epg-search-hint">
        {t(nameSet === 'epg' ? 'epgSearch.hintEpg' : 'epgSearch.hintM3u')} <strong>{t('epgSearch.apply')}</strong>
        {` ${t('epgSearch.linkTo')} `}<strong>{target}</strong>.
        {nameSet === 'epg' && <><br />{t('epgSearch.hintNoIds')}</>}
      </p>
      <div className="epg-search-tools">
        <span className="epg-search-field">
          <input
            ref={inputRef}
            type="text"
            value={query}
            placeholder={t('epgSearch.placeholder')}
            onChange={(event) => setQuery(event.target.value)}
          />
          {query && (
            <button type="button" className="epg-search-clear" title={t('epgSearch.clear')} aria-label={t('epgSearch.clear')} onClick={() => setQuery('')}>
              ×
            </button>
          )}
        </span>
        <SegmentSwitch
          value={scope}
          onChange={setScope}
          options={[{ value: 'source', label: t('epgSearch.thisSource') }, { value: 'all', label: t('epgSearch.allSources') }]}
        />
        <SegmentSwitch
          value={nameSet}
          onChange={setNameSet}
          options={[
            { value: 'm3u', label: t('epgSearch.m3uNames'), title: t('epgSearch.m3uNamesTitle') },
            { value: 'epg', label: t('epgSearch.epgNames'), title: t('epgSearch.epgNamesTitle') },
          ]}
        />
        {channel && (
          <button type="button" title={t('epgSearch.autoMatchTitle')} disabled={suggesting} onClick={autoMatch}>
            {suggesting ? '…' : t('epgSearch.autoMatch')}
          </button>
        )}
      </div>
      {!channel && <div className="epg-search-warning">{t('epgSearch.noChannel')}</div>}
      {searching && <div className="epg-editor-empty">{t('epgSearch.searching')}</div>}
      {results.length > 0 && (
        <ul className="epg-search-results">
          {results.map((candidate, i) => {
            const open = preview === candidate;
            const grade = scoreGrade(candidate.score ?? 0);
            const shown = Math.round((candidate.score ?? 0) * 100);
            return (
              <li key={`${candidate.source_id}|${candidate.id}|${i}`} className={i === 0 && candidate.score > 0.5 ? 'best' : ''}>
                <div
                  className="epg-search-row"
                  role="button"
                  tabIndex={0}
                  onClick={() => setPreview(open ? null : candidate)}
                  onKeyDown={(event) => { if (event.key === 'Enter') setPreview(open ? null : candidate); }}
                >
                  {candidate.icon_url
                    ? <img className="epg-search-icon" src={candidate.icon_url} alt="" onError={(event) => { event.currentTarget.style.display = 'none'; }} />
                    : <span className="epg-search-icon placeholder" aria-hidden="true" />}
                  <span className="epg-search-text">
                    <span className="epg-search-name">
                      {candidate.display_name}
                      {i === 0 && candidate.score > 0.5 && <span className="epg-search-best">{t('epgSearch.best')}</span>}
                    </span>
                    <span className="epg-search-id">{candidate.id}</span>
                    {scope === 'all' && <span className="epg-search-source">{t('epgSearch.source', { name: feedName(candidate.source_id) })}</span>}
                  </span>
                  <span className="epg-search-actions">
                    <span className="epg-search-toggle">{t(open ? 'epgSearch.hide' : 'epgSearch.programs')}</span>
                    <span className={`epg-search-score ${grade}`} title={t('epgSearch.scoreTitle', { score: shown })}>{`${shown}%`}</span>
                    {channel && (
                      <button
                        type="button"
                        className="primary"
                        disabled={applying === candidate}
                        onClick={(event) => {
                          event.stopPropagation();
                          apply(candidate);
                        }}
                      >
                        {applying === candidate ? '…' : t('epgSearch.apply')}
                      </button>
                    )}
                  </span>
                </div>
                {open && <Preview candidate={candidate} store={store} language={language} clockFormat={clockFormat} />}
              </li>
            );
          })}
        </ul>
      )}
      {!searching && results.length === 0 && query.trim() && searched && (
        <div className="epg-editor-empty">{t('epgSearch.noResults', { query: query.trim() })}</div>
      )}
      {!searching && results.length === 0 && !query.trim() && (
        <div className="epg-editor-empty epg-search-idle">
          <span aria-hidden="true">⌕</span>
          {`${t('epgSearch.typeToSearch')} `}<strong>{t('epgSearch.autoMatch')}</strong>
          {` ${t('epgSearch.toFindBest')} ${channelName || t('epgSearch.yourChannel')}.`}
        </div>
      )}
    </div>
  );
}
