import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { SETTINGS_SEARCH_INDEX } from './entries.js';
import { groupResults, highlightLabel, searchSettings } from './search.js';

function Label({ entry, query, t }) {
  if (entry.labelKey) return <span className="settings-search-item-label">{t(entry.labelKey)}</span>;
  return (
    <span className="settings-search-item-label">
      {highlightLabel(entry.label, query).map((piece, at) => (piece.match
        ? <mark key={at} className="settings-search-highlight">{piece.text}</mark>
        : <span key={at}>{piece.text}</span>))}
    </span>
  );
}

/** The header's search box: matches under it, grouped by tab; choosing one hands over its tab and sub-tab. */
export default function SettingsSearch({ onChoose }) {
  const { t } = useTranslation('settings');
  const [query, setQuery] = useState('');
  const box = useRef(null);
  const groups = useMemo(() => groupResults(searchSettings(SETTINGS_SEARCH_INDEX, query)), [query]);

  useEffect(() => {
    if (query === '') return undefined;
    const onPress = (event) => {
      if (!box.current?.contains(event.target)) setQuery('');
    };
    const onKey = (event) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      setQuery('');
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [query]);

  const choose = (entry) => {
    setQuery('');
    onChoose(entry.tabId, entry.subTabId ?? null);
  };

  return (
    <div className="settings-search" ref={box}>
      <span className="settings-search-icon" aria-hidden="true">⌕</span>
      <input
        type="search"
        className="settings-search-input"
        placeholder={t('panel.searchPlaceholder')}
        aria-label={t('panel.searchPlaceholder')}
        value={query}
        onChange={(event) => setQuery(event.target.value)}
      />
      {query !== '' && (
        <button type="button" className="settings-search-clear" aria-label={t('panel.clearSearch')} onClick={() => setQuery('')}>✕</button>
      )}
      {groups.length > 0 && (
        <div className="settings-search-results" role="listbox" aria-label={t('panel.searchResults')}>
          {groups.map((group) => (
            <div key={group.tabId} className="settings-search-group">
              <div className="settings-search-group-label">{t(`tabs.${group.tabId}`)}</div>
              {group.entries.map((entry) => (
                <button key={entry.id} type="button" role="option" aria-selected="false" className="settings-search-item" data-entry={entry.id} onClick={() => choose(entry)}>
                  <Label entry={entry} query={query} t={t} />
                  <span className="settings-search-item-section">{entry.section}</span>
                  {entry.description && <span className="settings-search-item-desc">{entry.description}</span>}
                </button>
              ))}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
