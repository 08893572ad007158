import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { searchWords } from '../../epg/index.js';
import { mapBackendError } from '../../i18n/mapBackendError.js';
import Icon, { LineIcon } from '../../kit/icons.jsx';
import { formatBytes, formatSpeed } from '../formats.js';
import {
  badgeKey, chipCounts, extractionLine, hasClearable, matchingEntries, playRecord, progressPercent, searchable,
  splitTitle, watchedPercent,
} from './entries.js';
import { readPosterFlag, writePosterFlag } from './posterFlag.js';
import './downloads.css';

const TRASH = 'M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6';

/**
 * The DVR dashboard's list of media downloads. `downloads` is the downloads
 * list (newest first), `actions` its pause / resume / cancel / remove /
 * clearCompleted actions, and `onPlay`, when given, plays a finished file.
 */
export function DownloadsTab({ downloads = [], actions, onPlay }) {
  const { t } = useTranslation('dvr');
  const [query, setQuery] = useState('');
  const [showPosters, setShowPosters] = useState(readPosterFlag);
  const indexed = useMemo(() => searchable(downloads), [downloads]);
  const words = useMemo(() => searchWords(query), [query]);
  const visible = useMemo(() => matchingEntries(indexed, words), [indexed, words]);
  const chips = chipCounts(downloads);

  const togglePosters = () => {
    const next = !showPosters;
    setShowPosters(next);
    writePosterFlag(next);
  };

  return (
    <div className="downloads-tab">
      <div className="downloads-header">
        <div className="downloads-chips">
          {downloads.length === 0 ? (
            <span className="downloads-chip">{t('downloadsTab.noDownloadsCount')}</span>
          ) : chips.map((chip) => (
            <span key={chip.group} className={`downloads-chip ${chip.group}`} title={t(chip.titleKey)}>
              {t(chip.textKey, { count: chip.count })}
            </span>
          ))}
        </div>
        <div className="downloads-tools">
          <div className="downloads-search">
            <input
              type="text"
              value={query}
              placeholder={t('downloadsTab.searchPlaceholder')}
              aria-label={t('downloadsTab.searchPlaceholder')}
              onChange={(event) => setQuery(event.target.value)}
            />
            {query && (
              <button
                type="button"
                className="downloads-search-clear"
                title={t('downloadsTab.clearSearchTitle')}
                aria-label={t('downloadsTab.clearSearchTitle')}
                onClick={() => setQuery('')}
              >
                {t('downloadsTab.clearSearch')}
              </button>
            )}
          </div>
          <label className="downloads-posters" title={t('downloadsTab.showPostersTitle')}>
            <input type="checkbox" checked={showPosters} onChange={togglePosters} />
            {t('downloadsTab.showPosters')}
          </label>
          {hasClearable(downloads) && (
            <button type="button" className="btn-secondary" onClick={() => actions.clearCompleted()}>
              {t('downloadsTab.clearCompleted')}
            </button>
          )}
        </div>
      </div>

      {downloads.length === 0 && (
        <EmptyState title={t('downloadsTab.emptyTitle')} hint={t('downloadsTab.emptyHint')} />
      )}
      {downloads.length > 0 && visible.length === 0 && (
        <EmptyState title={t('downloadsTab.noMatchTitle')} hint={t('downloadsTab.noMatchHint')} />
      )}
      {visible.length > 0 && (
        <ul className="downloads-list">
          {visible.map((entry) => (
            <DownloadCard key={entry.id} entry={entry} actions={actions} onPlay={onPlay} showPosters={showPosters} />
          ))}
        </ul>
      )}
    </div>
  );
}

function EmptyState({ title, hint }) {
  return (
    <div className="downloads-empty">
      <p className="downloads-empty-title">{title}</p>
      <p className="downloads-empty-hint">{hint}</p>
    </div>
  );
}

function DownloadCard({ entry, actions, onPlay, showPosters }) {
  const { t } = useTranslation('dvr');
  const [posterFailed, setPosterFailed] = useState(false);
  const { heading, subtitle } = splitTitle(entry.title);
  const badge = badgeKey(entry);
  const watched = watchedPercent(entry);
  const posterShown = showPosters && Boolean(entry.poster) && !posterFailed;

  return (
    <li className={`download-card ${entry.status}`}>
      {posterShown && (
        <div className="download-poster">
          <img src={entry.poster} alt="" loading="lazy" onError={() => setPosterFailed(true)} />
          {watched !== null && (
            <div className="download-watched-bar"><div style={{ width: `${watched}%` }} /></div>
          )}
        </div>
      )}
      <div className="download-main">
        <div className="download-title-row">
          <h3 className="download-title">{heading}</h3>
          {badge && <span className={`download-badge ${entry.status}`}>{t(badge)}</span>}
        </div>
        {subtitle && <p className="download-subtitle">{subtitle}</p>}
        <p className="download-path" title={entry.savePath}>{entry.savePath}</p>
        {!posterShown && watched !== null && (
          <div className="download-watched">
            <span>{t('downloadsTab.watched', { percent: Math.round(watched) })}</span>
            <div className="download-bar"><div style={{ width: `${watched}%` }} /></div>
          </div>
        )}
        <ProgressLines entry={entry} />
      </div>
      <CardButtons entry={entry} actions={actions} onPlay={onPlay} />
    </li>
  );
}

function ProgressLines({ entry }) {
  const { t } = useTranslation('dvr');
  const { status } = entry;
  if (status === 'queued') return <p className="download-note">{t('downloadsTab.waitingInQueue')}</p>;
  if (status === 'failed') {
    return entry.error ? (
      <p className="download-error">{`${t('common:errorPrefix')}: ${mapBackendError(entry.error)}`}</p>
    ) : null;
  }
  if (status !== 'downloading' && status !== 'paused') return null;
  const paused = status === 'paused';
  const percent = progressPercent(entry);
  return (
    <div className={`download-progress${paused ? ' paused' : ''}`}>
      {entry.statusText ? (
        <>
          <p className="download-note">{t('downloadsTab.videoFinished')}</p>
          <p className="download-note">{extractionLine(entry.statusText, t)}</p>
        </>
      ) : (
        <p className="download-stats">
          <span>
            {formatBytes(entry.bytesWritten)}
            {entry.totalBytes > 0 && ` / ${formatBytes(entry.totalBytes)}`}
          </span>
          {!paused && <span>{formatSpeed(entry.speedBytes)}</span>}
          {paused && <span className="download-paused">{t('downloadsTab.pausedStat')}</span>}
          <span>{`${Math.round(percent)}%`}</span>
        </p>
      )}
      <div className="download-bar"><div style={{ width: `${percent}%` }} /></div>
    </div>
  );
}

function CardButtons({ entry, actions, onPlay }) {
  const { t } = useTranslation('dvr');
  const { status, id } = entry;
  const running = status === 'downloading' || status === 'queued';
  // Anything neither running nor paused has ended: completed, failed or canceled.
  const ended = !running && status !== 'paused';
  const button = (label, onClick, icon, { primary = false, disabled = false } = {}) => (
    <button
      type="button"
      className={`${primary ? 'btn-primary' : 'btn-secondary'} download-icon-btn`}
      title={label}
      aria-label={label}
      disabled={disabled}
      onClick={onClick}
    >
      {icon}
    </button>
  );
  const pauseLabel = entry.statusText ? t('downloadsTab.pauseDuringPostProcessing') : t('downloadsTab.pause');
  return (
    <div className="download-buttons">
      {running && button(pauseLabel, () => actions.pauseDownload(id), <Icon name="pause" />, { disabled: Boolean(entry.statusText) })}
      {status === 'paused' && button(t('downloadsTab.resume'), () => actions.resumeDownload(id), <Icon name="play" />)}
      {status === 'completed' && onPlay
        && button(t('downloadsTab.play'), () => onPlay(playRecord(entry, t('downloadsTab.mediaDownload'))), <Icon name="play" />, { primary: true })}
      {(running || status === 'paused') && button(t('downloadsTab.cancel'), () => actions.cancelDownload(id), <Icon name="close" />)}
      {ended && button(t('downloadsTab.remove'), () => actions.removeDownload(id), <LineIcon d={TRASH} />)}
    </div>
  );
}

export default DownloadsTab;
