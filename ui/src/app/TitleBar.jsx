import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import Icon from '../kit/icons.jsx';
import { useRecordingStatus } from '../dvr/index.js';
import { DownloadIndicator } from '../downloads/index.js';

export const RECORDING_STATUS_POLL_MS = 5_000;

// View buttons of the segmented control, in order.
export const VIEW_BUTTONS = [
  { id: 'guide', label: 'liveTv', icon: 'tv' },
  { id: 'movies', label: 'movies', icon: 'film' },
  { id: 'series', label: 'series', icon: 'layers' },
  { id: 'dvr', label: 'dvr', icon: 'record' },
  { id: 'sports', label: 'sports', icon: 'trophy' },
  { id: 'stremio', label: 'strem', icon: 'puzzle', tooltip: 'stremioAddons' },
  { id: 'nuvio', label: 'nuvio', icon: 'compass' },
  { id: 'jellyfin', label: 'jellyfin', icon: 'server' },
];

/** Which view buttons show: Live TV always, Jellyfin only while enabled, none that the user hid. */
export function visibleViewButtons(hiddenTabs, jellyfinEnabled) {
  const hidden = new Set(Array.isArray(hiddenTabs) ? hiddenTabs : []);
  return VIEW_BUTTONS.filter(({ id }) => id === 'guide'
    || (!hidden.has(id) && (id !== 'jellyfin' || jellyfinEnabled)));
}

function SearchBox({ searchRef, query, onQuery, onFocusSearch, onOpenAdvanced, searchHistory }) {
  const { t } = useTranslation('nav');
  const { history, addToHistory, removeFromHistory, clearHistory } = searchHistory;
  const [historyOpen, setHistoryOpen] = useState(false);
  const boxRef = useRef(null);

  useEffect(() => {
    if (!historyOpen) return undefined;
    const onPress = (event) => {
      if (!boxRef.current?.contains(event.target)) setHistoryOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [historyOpen]);

  return (
    // The search box takes no TV focus: focusing it would open the guide.
    <div className="titlebar-search title-bar-search-integrated" ref={boxRef}>
      <Icon name="search" size={14} />
      <input
        ref={searchRef}
        type="text"
        value={query}
        placeholder={t('searchPlaceholder')}
        aria-label={t('searchPlaceholder')}
        onChange={(event) => onQuery(event.target.value)}
        onFocus={() => {
          setHistoryOpen(true);
          onFocusSearch();
        }}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            setHistoryOpen(false);
            event.currentTarget.blur();
            return;
          }
          if (event.key !== 'Enter') return;
          addToHistory(query);
          setHistoryOpen(false);
        }}
      />
      {query !== '' && (
        <button type="button" className="titlebar-search-clear" title={t('clearSearch')} aria-label={t('clearSearch')} onClick={() => onQuery('')}>
          ✕
        </button>
      )}
      <button type="button" className="titlebar-search-advanced" title={t('advancedSearch')} aria-label={t('advancedSearch')} onClick={onOpenAdvanced}>
        <Icon name="sliders" size={14} />
      </button>
      {historyOpen && history.length > 0 && (
        <ul className="titlebar-search-history" role="listbox">
          {history.map((entry) => (
            <li key={entry}>
              <button
                type="button"
                className="history-entry"
                onClick={() => {
                  onQuery(entry);
                  setHistoryOpen(false);
                }}
              >
                {entry}
              </button>
              <button type="button" className="history-remove" aria-label={t('removeFromHistory')} onClick={() => removeFromHistory(entry)}>✕</button>
            </li>
          ))}
          <li>
            <button type="button" className="history-clear" onClick={clearHistory}>{t('clearSearchHistory')}</button>
          </li>
        </ul>
      )}
    </div>
  );
}

/** A pulsing "REC" while the DVR records. */
function RecordingIndicator() {
  const { t } = useTranslation('nav');
  const { isRecording } = useRecordingStatus(RECORDING_STATUS_POLL_MS);
  if (!isRecording) return null;
  return (
    <span className="recording-indicator" role="status" title={t('recordingNow')}>
      <span className="recording-dot" aria-hidden="true" />
      {t('rec')}
    </span>
  );
}

/** The page-drawn title bar: views, search, indicators, settings and the window buttons. */
export default function TitleBar({
  visible, pipMode, videoActive, activeView, hiddenTabs, jellyfinEnabled, showSettingsPopup, searchRef, searchQuery,
  onSearchQuery, onSearchFocus, onOpenAdvanced, onLiveTv, onToggleView, onToggleSettings, windowControls, extras,
  searchHistory,
}) {
  const { t } = useTranslation('nav');
  const hidden = new Set(Array.isArray(hiddenTabs) ? hiddenTabs : []);
  const classes = ['title-bar'];
  if (visible) classes.push('visible');
  if (pipMode) classes.push('pip-mode');
  if (videoActive) classes.push('video-active');
  classes.push(`active-view-${activeView}`);
  const { isMaximized, isFullscreen, handleMinimize, handleMaximize, handleClose } = windowControls;
  const restore = isMaximized || isFullscreen;

  return (
    <header
      className={classes.join(' ')}
      data-kemra-drag-region=""
      inert={!visible}
      onMouseDown={(event) => {
        // The bar's empty space moves the window, as a system title bar would.
        if (event.button === 0 && event.target === event.currentTarget) {
          Promise.resolve().then(() => window.mpv?.startDragging?.()).catch(() => {});
        }
      }}
    >
      <nav className="segmented-control" aria-label={t('views')}>
        {visibleViewButtons(hiddenTabs, jellyfinEnabled).map(({ id, label, icon, tooltip }) => (
          <button
            key={id}
            type="button"
            className={`segmented-btn${activeView === id ? ' active' : ''}`}
            data-view={id}
            title={tooltip ? t(tooltip) : undefined}
            onClick={() => (id === 'guide' ? onLiveTv() : onToggleView(id))}
          >
            <Icon name={icon} size={14} />
            <span>{t(label)}</span>
          </button>
        ))}
      </nav>
      <SearchBox
        searchRef={searchRef}
        query={searchQuery}
        onQuery={onSearchQuery}
        onFocusSearch={onSearchFocus}
        onOpenAdvanced={onOpenAdvanced}
        searchHistory={searchHistory}
      />
      <div className="title-bar-actions">
        <RecordingIndicator />
        <DownloadIndicator size="small" />
        {extras}
        {!hidden.has('calendar') && (
          <button
            type="button"
            className={`titlebar-icon-btn${activeView === 'calendar' ? ' active' : ''}`}
            title={t('tvCalendar')}
            aria-label={t('tvCalendar')}
            onClick={() => onToggleView('calendar')}
          >
            <Icon name="calendar" />
          </button>
        )}
        <button
          type="button"
          className={`titlebar-icon-btn settings-btn${showSettingsPopup ? ' active' : ''}`}
          title={t('settings')}
          aria-label={t('settings')}
          onClick={onToggleSettings}
        >
          <Icon name="gear" />
        </button>
        <div className="window-controls">
          <button type="button" className="window-btn" title={t('minimize')} aria-label={t('minimize')} onClick={handleMinimize}>
            <Icon name="minimize" size={14} />
          </button>
          <button
            type="button"
            className="window-btn"
            title={restore ? t('restoreDown') : t('maximize')}
            aria-label={restore ? t('restoreDown') : t('maximize')}
            onClick={handleMaximize}
          >
            <Icon name={restore ? 'restore' : 'maximize'} size={14} />
          </button>
          <button type="button" className="window-btn window-close" title={t('close')} aria-label={t('close')} onClick={handleClose}>
            <Icon name="close" size={14} />
          </button>
        </div>
      </div>
    </header>
  );
}
