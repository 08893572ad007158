// Pieces both details views draw: media pills, the split play button, the
// trailer button and the one alert the views show.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../settings/store.js';
import MessageDialog from '../../kit/MessageDialog.jsx';
import { chosenTrailer } from './trailer.js';

export const PLAYER_MODES = ['embedded', 'popout', 'external'];

/** The media information pills; three skeletons while loading. */
export function MediaPills({ info, loading, compact = false }) {
  const { t } = useTranslation('vod');
  if (loading) return <div className="vod-details__pills">{[0, 1, 2].map((n) => <span key={n} className="vod-details__pill is-skeleton" />)}</div>;
  if (!info) return null;
  const audio = [info.audioChannels, info.audioCodec].filter(Boolean).join(' ');
  const pills = [
    info.qualityLabel && { text: info.qualityLabel, title: info.resolution ? t('details.media.resolution', { value: info.resolution }) : undefined, accent: true },
    info.videoCodec && { text: info.videoCodec, title: t('details.media.videoCodec') },
    !compact && info.videoBitrate && { text: info.videoBitrate, title: t('details.media.bitrate') },
    audio && { text: audio, title: t('details.media.audio', { value: audio }) },
    info.container && { text: info.container, title: t('details.media.container') },
    info.fileSize && { text: info.fileSize, title: t('details.media.size') },
  ].filter(Boolean);
  if (pills.length === 0) return null;
  return (
    <div className={`vod-details__pills${compact ? ' is-compact' : ''}`}>
      {pills.map((pill) => (
        <span key={pill.text} className={`vod-details__pill${pill.accent ? ' is-accent' : ''}`} title={pill.title}>{pill.text}</span>
      ))}
    </div>
  );
}

/** "Play" with the current mode, and a menu that plays with another one and keeps it. */
export function PlaySplitButton({ mode, onPlay, onMode }) {
  const { t } = useTranslation('vod');
  const [open, setOpen] = useState(false);
  return (
    <div className="vod-details__split">
      <button type="button" className="btn-primary vod-details__play" onClick={() => onPlay(mode)}>▶ {t('details.play')}</button>
      <button type="button" className="btn-primary vod-details__split-toggle" aria-haspopup="menu" aria-expanded={open}
        aria-label={t('details.playerOptions')} onClick={() => setOpen((on) => !on)}>▾</button>
      {open && (
        <div className="vod-details__menu" role="menu">
          <div className="vod-details__menu-title">{t('details.playerOptions')}</div>
          {PLAYER_MODES.map((entry) => (
            <button key={entry} type="button" role="menuitem" className={entry === mode ? 'is-active' : ''} onClick={() => {
              setOpen(false);
              onMode?.(entry);
              onPlay(entry);
            }}>
              <strong>{t(`details.players.${entry}`)}</strong>
              <span>{t(`details.players.${entry}Hint`)}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

/** The trailer button with its source and mode menu; `onPlay(url, mode)`, `onMissing()`. */
export function TrailerButton({ trailers, hasKey, onPlay, onMissing }) {
  const { t } = useTranslation('vod');
  const [open, setOpen] = useState(false);
  const source = useSettingsStore((s) => s.trailerSource ?? 'source');
  const mode = useSettingsStore((s) => s.trailerPlayerMode ?? 'embedded');
  if (!hasKey && !trailers.sourceTrailer && !trailers.loading) return null;
  const both = Boolean(trailers.sourceTrailer && trailers.tmdbTrailer);
  const play = () => {
    const url = chosenTrailer(trailers, source);
    if (url) onPlay(url, mode);
    else onMissing();
  };
  const store = useSettingsStore.getState();
  return (
    <div className="vod-details__split">
      <button type="button" className="btn-secondary" disabled={trailers.loading} onClick={play}>
        {trailers.loading ? t('details.resolving') : t('details.trailer.label')}
      </button>
      <button type="button" className="btn-secondary vod-details__split-toggle" aria-haspopup="menu" aria-expanded={open}
        aria-label={t('details.trailer.modeTitle')} onClick={() => setOpen((on) => !on)}>▾</button>
      {open && (
        <div className="vod-details__menu" role="menu">
          {both && <div className="vod-details__menu-title">{t('details.trailer.sourceTitle')}</div>}
          {both && ['source', 'tmdb'].map((entry) => (
            <button key={entry} type="button" role="menuitemradio" aria-checked={entry === source} className={entry === source ? 'is-active' : ''}
              onClick={() => store.setTrailerSource?.(entry)}>{t(`details.trailer.${entry}`)}</button>
          ))}
          <div className="vod-details__menu-title">{t('details.trailer.modeTitle')}</div>
          {PLAYER_MODES.map((entry) => (
            <button key={entry} type="button" role="menuitemradio" aria-checked={entry === mode} className={entry === mode ? 'is-active' : ''}
              onClick={() => store.setTrailerPlayerMode?.(entry)}>{t(`details.playerModes.${entry}`)}</button>
          ))}
        </div>
      )}
    </div>
  );
}

/** An alert state and its dialog: `[dialog, alert(message)]`. */
export function useAlert() {
  const { t } = useTranslation('vod');
  const [message, setMessage] = useState(null);
  const dialog = message ? (
    <MessageDialog title={t('details.errorTitle')} message={message} buttonLabel={t('details.ok')} tone="error" onClose={() => setMessage(null)} />
  ) : null;
  return [dialog, setMessage];
}

/** Sends a trailer to the app root's player. */
export function playTrailer(url, { title, backdropUrl, logoUrl, mode, t }) {
  window.dispatchEvent(new CustomEvent('kemra:play-url', {
    detail: { url, title: t('details.trailer.titleSuffix', { title }), backdropUrl, logoUrl, targetMode: mode },
  }));
}
