import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import MessageDialog from '../kit/MessageDialog.jsx';
import { fileSizeBadge, streamBadgeMatcher } from './badges/rules.js';
import { StreamBadgeList } from './badges/StreamBadges.jsx';
import {
  STREMIO_STREAM_KEYS, addonFilterNames, canDownloadStream, downloadTitle, pickAutoPlayStream, playAddonStream,
  streamRequest, streamSubtitle, streamTitle, stremioStreamCache,
} from './streamList.js';
import { useStreamList } from './useStreamList.js';
import './addons.css';

const ALL = '';

const setting = (settings, key, fallback) => (key && settings?.[key] !== undefined ? settings[key] : fallback);

/**
 * The streams of a title (a movie at once, a series once `episodeVideo` is
 * chosen) from the enabled `addons` and any `extraSources`, with addon
 * filter chips, badges, downloads and auto-play.
 *
 * `settings` holds the stream settings under `keys` (STREMIO_STREAM_KEYS or
 * NUVIO_STREAM_KEYS); `autoPlay` overrides the picker mode, `onAutoPlayed`
 * follows an auto-play and `onSettled` (streams) the end of every fetch.
 * `onPlay` (stream) replaces the hand-over to the app root; `startDownload`
 * (the downloads store's) shows the Download buttons; `badgeMatcher` finds
 * the badges (a createBadgeMatcher).
 */
export default function StreamList({
  meta, episodeVideo = null, season, addons = [], settings = {}, keys = STREMIO_STREAM_KEYS, extraSources,
  isNuvio = false, autoPlay, onAutoPlayed, onSettled, onPlay, startDownload, cache = stremioStreamCache, fetchStreams,
  heading = null, badgeMatcher = streamBadgeMatcher,
}) {
  const { t } = useTranslation('stremio');
  const request = useMemo(() => streamRequest(meta, episodeVideo), [meta, episodeVideo]);
  const list = useStreamList({
    request,
    addons,
    extraSources,
    cache,
    cacheEnabled: Boolean(setting(settings, keys.cacheResults, false)),
    cacheMinutes: Number(setting(settings, keys.cacheMinutes, 5)) || 5,
    ...(fetchStreams ? { fetchStreams } : {}),
  });
  const [filter, setFilter] = useState(ALL);
  const [downloading, setDownloading] = useState(null);
  const [downloadFailed, setDownloadFailed] = useState(false);

  const badgeKeys = keys.badges;
  const showBadges = Boolean(setting(settings, badgeKeys.enabled, true));
  const showSizes = Boolean(setting(settings, badgeKeys.fileSize, true));
  const placement = setting(settings, badgeKeys.placement, 'bottom') === 'top' ? 'top' : 'bottom';
  const sources = setting(settings, badgeKeys.sources, []);
  const rules = useMemo(() => (showBadges ? badgeMatcher.rulesFor(sources) : []), [showBadges, sources, badgeMatcher]);
  const shouldAutoPlay = autoPlay ?? (keys.pickerMode ? settings?.[keys.pickerMode] === 'autoplay' : false);

  const play = (stream) => {
    if (onPlay) onPlay(stream);
    else playAddonStream({ stream, meta, season, episodeVideo, isNuvio });
  };

  // A new title, episode or refresh shows every addon again.
  useEffect(() => setFilter(ALL), [list.key]);

  const latest = useRef({});
  latest.current = { shouldAutoPlay, play, onAutoPlayed, onSettled };
  const settledKey = useRef(null);
  useEffect(() => {
    if (!list.done || !list.key || settledKey.current === list.key) return;
    settledKey.current = list.key;
    const { shouldAutoPlay: auto, play: start, onAutoPlayed: after, onSettled: settled } = latest.current;
    settled?.(list.arrivals);
    const chosen = auto ? pickAutoPlayStream(list.arrivals) : null;
    if (!chosen) return;
    start(chosen);
    after?.(chosen);
  }, [list.done, list.key, list.arrivals]);

  const names = useMemo(() => addonFilterNames(list.streams), [list.streams]);
  const shown = filter === ALL ? list.streams : list.streams.filter((stream) => stream.addonName === filter);

  async function download(stream, index) {
    setDownloading(index);
    try {
      await startDownload(
        downloadTitle({ meta, episodeVideo, season }), stream.url, undefined, undefined, undefined, meta?.poster,
        undefined, undefined, undefined, episodeVideo ? 'Series' : 'Movies',
      );
    } catch {
      setDownloadFailed(true);
    } finally {
      setDownloading(null);
    }
  }

  const badgesOf = (stream) => {
    if (!showBadges) return [];
    const badges = badgeMatcher.badgesOf(stream, rules);
    const size = showSizes ? fileSizeBadge(stream.behaviorHints?.videoSize) : null;
    return size ? [...badges, size] : badges;
  };

  let note = null;
  if (list.loading && list.streams.length === 0) note = t('addons.streams.loading');
  else if (!list.loading && list.streams.length === 0) note = t('addons.streams.none');
  else if (shown.length === 0 && !list.loading) note = t('addons.streams.noneForFilter');

  return (
    <section className="addon-streams">
      <div className="addon-streams-head">
        {heading}
        <button type="button" className="addon-icon-button" onClick={list.refresh} disabled={!request}
          title={t('addons.streams.refresh')} aria-label={t('addons.streams.refresh')}>⟳</button>
      </div>
      {names.length > 0 && (
        <div className="addon-chips" role="group" aria-label={t('addons.streams.filters')}>
          {[ALL, ...names].map((name) => (
            <button key={name || 'all'} type="button" aria-pressed={filter === name}
              className={filter === name ? 'addon-chip is-on' : 'addon-chip'} onClick={() => setFilter(name)}>
              {name === ALL ? t('addons.streams.all') : name}
            </button>
          ))}
        </div>
      )}
      {note && <p className="addon-note">{note}</p>}
      {list.loading && list.streams.length > 0 && <p className="addon-note addon-note-more">{t('addons.streams.checkingMore')}</p>}
      {shown.length > 0 && (
        <ul className="addon-stream-list">
          {shown.map((stream, index) => {
            const badges = <StreamBadgeList badges={badgesOf(stream)} scaleVariable={badgeKeys.scaleVariable} />;
            const subtitle = streamSubtitle(stream);
            const downloadable = startDownload && canDownloadStream(stream);
            return (
              <li key={`${stream.addonName}-${stream.url ?? stream.infoHash ?? ''}-${index}`} className="addon-stream">
                <button type="button" className="addon-stream-main" onClick={() => play(stream)}>
                  {placement === 'top' && badges}
                  <span className="addon-stream-title">
                    <span className="addon-stream-name">{streamTitle(stream) ?? t('addons.streams.streamNumber', { n: index + 1 })}</span>
                    {stream.addonName && <span className="addon-stream-via">{t('addons.streams.via', { name: stream.addonName })}</span>}
                  </span>
                  {placement === 'bottom' && badges}
                  {subtitle && <span className="addon-stream-subtitle">{subtitle}</span>}
                  {stream.infoHash && (
                    <span className="addon-stream-hash">
                      {t('addons.streams.infoHash', { hash: String(stream.infoHash).slice(0, 16) })}
                      {stream.fileIdx != null && t('addons.streams.fileIdx', { index: stream.fileIdx })}
                    </span>
                  )}
                </button>
                {downloadable && (
                  <button type="button" className="addon-stream-download" disabled={downloading === index}
                    onClick={() => download(stream, index)}>
                    {t('addons.streams.download')}
                  </button>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {downloadFailed && (
        <MessageDialog message={t('addons.streams.downloadFailed')} buttonLabel={t('addons.streams.ok')} tone="error"
          onClose={() => setDownloadFailed(false)} />
      )}
    </section>
  );
}
