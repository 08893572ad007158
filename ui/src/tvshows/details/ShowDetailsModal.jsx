import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke as shellInvoke } from '../../shell/core.js';
import { SETTINGS_COMMANDS } from '../../settings/commands.js';
import { endpoint } from '../../platform/endpoints.js';
import { useEpgClockFormat } from '../../uiState/uiStore.js';
import { mapBackendError } from '../../i18n/mapBackendError.js';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { useFlash } from '../../kit/useFlash.js';
import { ShowChannelPicker } from '../../channels/index.js';
import { upcomingEpisodes, airInstantMs, airDateMs } from '../upcoming.js';
import { episodeCode, imdbTitleId, stripTags, tvmazeShowId } from '../text.js';
import { handOverWatchlistEpisodes } from './handOver.js';
import ShowNotificationsModal, { DEFAULT_OPTIONS } from './ShowNotificationsModal.jsx';
import './showDetails.css';

const UPCOMING_LISTED = 5;
const LONG_MS = 5000;
const SHORT_MS = 3000;
const WEB_ADDRESS = /^https?:\/\//i;

/** The badge tone of a TVmaze status. */
export function statusTone(status) {
  switch (String(status ?? '').toLowerCase()) {
    case 'running': return 'running';
    case 'ended': return 'ended';
    case 'to be determined': return 'tbd';
    case 'in development': return 'development';
    default: return 'other';
  }
}

const utcDate = (language, options) => new Intl.DateTimeFormat(language, { ...options, timeZone: 'UTC' });

function longDate(airdate, language) {
  const ms = airDateMs(airdate);
  return ms === null ? null : utcDate(language, { year: 'numeric', month: 'long', day: 'numeric' }).format(ms);
}

function airTime(episode, language, clockFormat) {
  const instant = airInstantMs(episode.airstamp);
  if (instant === null) return episode.airtime || null;
  return new Intl.DateTimeFormat(language, { hour: '2-digit', minute: '2-digit', hour12: clockFormat !== '24h' })
    .format(instant);
}

function EpisodeCard({ episode, featured, t, language, clockFormat }) {
  const ms = airDateMs(episode.airdate);
  const time = airTime(episode, language, clockFormat);
  const summary = stripTags(episode.summary);
  return (
    <div className={`sdm-episode${featured ? ' featured' : ''}`}>
      <div className="sdm-episode-date">
        <span>{ms === null ? t('showDetails.tba') : utcDate(language, { weekday: 'short' }).format(ms)}</span>
        <strong>{ms === null ? '?' : utcDate(language, { day: 'numeric' }).format(ms)}</strong>
      </div>
      <div className="sdm-episode-body">
        <div className="sdm-episode-title">
          <span>{episode.name || t('showDetails.episodeNumber', { number: episode.number })}</span>
          <span className="sdm-code">{episodeCode(episode.season, episode.number)}</span>
        </div>
        <div className="sdm-episode-meta">
          {longDate(episode.airdate, language) && <span>{longDate(episode.airdate, language)}</span>}
          {time && <span>{time}</span>}
          {episode.runtime ? <span>{t('showDetails.minutes', { count: episode.runtime })}</span> : null}
        </div>
        {summary && <p className="sdm-episode-summary">{summary}</p>}
      </div>
    </div>
  );
}

function networkLine(details, channelName) {
  const name = channelName || details.network?.name || details.web_channel?.name;
  const country = details.network?.country?.name ?? details.web_channel?.country?.name;
  if (!name) return null;
  return country ? `${name} (${country})` : name;
}

function scheduleLine(details, t) {
  const days = details.schedule?.days ?? [];
  const time = details.schedule?.time;
  if (days.length === 0) return time || null;
  return time ? t('showDetails.scheduleAt', { days: days.join(', '), time }) : days.join(', ');
}

/**
 * One tracked show: its TVmaze details and coming episodes, its library
 * channel, its watchlist auto-add, and a hand-added reminder set.
 */
export default function ShowDetailsModal({
  isOpen, tvmazeId, showName, channelName: givenChannelName = null, onClose, onPlayChannel, onChannelSet,
  invoke = shellInvoke, db, access, now = () => Date.now(),
}) {
  const { t, i18n } = useTranslation('tvShows');
  const clockFormat = useEpgClockFormat();
  const [loaded, setLoaded] = useState({ state: 'loading', answer: null, error: null });
  const [attempt, setAttempt] = useState(0);
  const [channelName, setChannelName] = useState(givenChannelName);
  const [autoAdd, setAutoAdd] = useState(false);
  const [saving, setSaving] = useState(false);
  const [picking, setPicking] = useState(false);
  const [dialog, setDialog] = useState(null);
  const [posterFailed, setPosterFailed] = useState(null);
  const [message, flash] = useFlash();
  const wasOn = useRef(false);
  const latest = useRef({});
  latest.current = { invoke, channelName, db, access, now };

  useEffect(() => setChannelName(givenChannelName), [givenChannelName]);

  useEffect(() => {
    if (!isOpen || tvmazeId === null || tvmazeId === undefined) return undefined;
    let live = true;
    latest.current.invoke('get_show_watchlist_settings', { tvmazeId })
      .then((settings) => {
        if (!live) return;
        const on = Boolean(settings?.auto_add_to_watchlist);
        setAutoAdd(on);
        wasOn.current = on;
      })
      .catch(() => {});
    return () => { live = false; };
  }, [isOpen, tvmazeId]);

  useEffect(() => {
    if (!isOpen || tvmazeId === null || tvmazeId === undefined) return undefined;
    let live = true;
    setLoaded({ state: 'loading', answer: null, error: null });
    latest.current.invoke('get_show_details_with_episodes', { tvmazeId })
      .then((answer) => {
        if (live) setLoaded(answer?.details ? { state: 'ready', answer, error: null } : { state: 'empty', answer: null, error: null });
      })
      .catch((error) => { if (live) setLoaded({ state: 'error', answer: null, error: mapBackendError(error) }); });
    return () => { live = false; };
  }, [isOpen, tvmazeId, attempt]);

  const save = useCallback(async (on, options) => {
    const { invoke: call, channelName: channel } = latest.current;
    setSaving(true);
    const settings = (enabled) => ({
      tvmazeId, autoAddToWatchlist: enabled, watchlistReminderEnabled: options.reminder_enabled,
      watchlistReminderMinutes: options.reminder_minutes, watchlistAutoswitchEnabled: options.autoswitch_enabled,
      watchlistAutoswitchSeconds: options.autoswitch_seconds_before,
    });
    try {
      await call('update_show_watchlist_settings', settings(on));
      if (on && !wasOn.current) {
        if (!channel) {
          flash(t('showDetails.setChannelFirstAutoAdd'), LONG_MS);
          setAutoAdd(false);
          wasOn.current = false;
          await call('update_show_watchlist_settings', settings(false));
          return;
        }
        const episodes = await call('add_show_episodes_to_watchlist', { tvmazeId });
        if (!Array.isArray(episodes) || episodes.length === 0) {
          flash(t('showDetails.noUpcomingFound'), SHORT_MS);
        } else {
          const services = { now: latest.current.now };
          if (latest.current.db) services.db = latest.current.db;
          if (latest.current.access) services.access = latest.current.access;
          const named = episodes.map((episode) => ({ ...episode, channel_name: episode.channel_name ?? channel }));
          const count = await handOverWatchlistEpisodes(named, options, services);
          if (count > 0) {
            flash(t('showDetails.addedToWatchlist', { count }), LONG_MS);
            window.dispatchEvent(new CustomEvent('watchlist-updated'));
          } else {
            flash(t('showDetails.noNewEpisodes'), SHORT_MS);
          }
        }
      }
      wasOn.current = on;
    } catch {
      // the box shows what the user chose; the next opening reads the stored value
    } finally {
      setSaving(false);
    }
  }, [tvmazeId, flash, t]);

  const close = () => onClose?.();
  useEscapeKey(close, { active: Boolean(isOpen) && !picking && !dialog });
  if (!isOpen) return null;

  const details = loaded.answer?.details;
  const episodes = loaded.answer?.episodes ?? [];
  const coming = upcomingEpisodes(episodes, now());
  const [next, ...later] = coming;

  const open = (url) => { invoke(SETTINGS_COMMANDS.openExternalUrl, { url }).catch(() => {}); };
  const toggleAutoAdd = (checked) => {
    if (!checked) {
      setAutoAdd(false);
      save(false, DEFAULT_OPTIONS);
    } else if (!channelName) {
      flash(t('showDetails.setChannelFirst'), LONG_MS);
    } else {
      setDialog('configure');
    }
  };
  const chooseChannel = async (channel) => {
    setPicking(false);
    try {
      await invoke('set_show_channel', { tvmazeId, channelId: channel?.stream_id ?? null });
      const name = channel?.name ?? null;
      setChannelName(name);
      onChannelSet?.(name);
    } catch {
      // the show keeps its channel
    }
  };
  const confirmNotifications = (count, reminderEnabled, reminderMinutes, autoswitchEnabled, autoswitchSeconds) => {
    const mode = dialog;
    setDialog(null);
    if (mode === 'configure') {
      setAutoAdd(true);
      save(true, {
        reminder_enabled: reminderEnabled, reminder_minutes: reminderMinutes,
        autoswitch_enabled: autoswitchEnabled, autoswitch_seconds_before: autoswitchSeconds,
      });
      if (count > 0) flash(t('showDetails.addedToWatchlist', { count }), LONG_MS);
    } else {
      flash(t('showDetails.addedToWatchlist', { count }), SHORT_MS);
      window.dispatchEvent(new CustomEvent('watchlist-updated'));
    }
  };

  const siteId = tvmazeShowId(details?.id);
  const tvmazeUrl = siteId ? `${endpoint('tvmazeSite')}/shows/${siteId}` : (WEB_ADDRESS.test(details?.url ?? '') ? details.url : null);
  const imdbId = imdbTitleId(details?.externals?.imdb);
  const officialSite = WEB_ADDRESS.test(details?.official_site ?? '') ? details.official_site : null;
  const image = details?.image?.original || details?.image?.medium;
  const summary = stripTags(details?.summary);

  return (
    <div className="modal-backdrop sdm-backdrop" role="presentation" onMouseDown={close}>
      <div className="modal sdm-dialog" role="dialog" aria-modal="true" aria-label={details?.name ?? showName}
        onMouseDown={(event) => event.stopPropagation()}>
        <div className="sdm-head">
          <button type="button" className="sdm-notify" title={t('showDetails.setupNotifications')}
            onClick={() => setDialog('normal')}>
            <span aria-hidden="true">🔔</span> {t('showDetails.notifications')}
          </button>
          <button type="button" className="sdm-close" aria-label={t('showDetails.close')} onClick={close}>×</button>
        </div>
        {loaded.state === 'loading' && <p className="sdm-state">{t('showDetails.loadingDetails')}</p>}
        {loaded.state === 'error' && (
          <div className="sdm-state" role="alert">
            <p>{t('showDetails.failedToLoadDetails')}</p>
            <p className="sdm-error">{loaded.error}</p>
          </div>
        )}
        {loaded.state === 'empty' && (
          <div className="sdm-state">
            <p>{t('showDetails.noDetailsAvailable')}</p>
            <button type="button" className="btn-secondary" onClick={() => setAttempt((n) => n + 1)}>{t('common:retry')}</button>
          </div>
        )}
        {details && (
          <div className="sdm-content">
            <div className="sdm-hero">
              {image && posterFailed !== image
                ? <img className="sdm-poster" src={image} alt="" onError={() => setPosterFailed(image)} />
                : <div className="sdm-poster placeholder" aria-hidden="true">📺</div>}
              <div className="sdm-hero-text">
                <h2>{details.name}</h2>
                <div className="sdm-tags">
                  {details.status && <span className={`sdm-status tone-${statusTone(details.status)}`}>{details.status}</span>}
                  {details.type && <span>{details.type}</span>}
                  {typeof details.rating?.average === 'number' && <span>★ {details.rating.average.toFixed(1)}</span>}
                  {details.runtime ? <span>{t('showDetails.minutes', { count: details.runtime })}</span> : null}
                  {(details.genres ?? []).length > 0 && <span>{details.genres.join(', ')}</span>}
                </div>
                {networkLine(details, channelName) && <p className="sdm-line">{networkLine(details, channelName)}</p>}
                {scheduleLine(details, t) && <p className="sdm-line">{scheduleLine(details, t)}</p>}
                <div className="sdm-actions">
                  {channelName && onPlayChannel && (
                    <button type="button" className="btn-primary" onClick={() => { onPlayChannel(channelName); close(); }}>
                      {t('showDetails.watchOnChannel', { channel: channelName })}
                    </button>
                  )}
                  <button type="button" className="btn-secondary" onClick={() => setPicking(true)}>
                    {channelName ? t('showDetails.changeChannel') : t('showDetails.setChannel')}
                  </button>
                  <label className="sdm-auto-add">
                    <input type="checkbox" checked={autoAdd} disabled={saving}
                      onChange={(event) => toggleAutoAdd(event.target.checked)} />
                    {t('showDetails.autoAddWatchlist')}
                  </label>
                </div>
              </div>
            </div>
            {next && (
              <section className="sdm-section">
                <h3>{t('showDetails.nextEpisode')}</h3>
                <EpisodeCard episode={next} featured t={t} language={i18n.language} clockFormat={clockFormat} />
              </section>
            )}
            {later.length > 0 && (
              <section className="sdm-section">
                <h3>{t('showDetails.upcomingEpisodes')}</h3>
                {later.slice(0, UPCOMING_LISTED).map((episode) => (
                  <EpisodeCard key={episode.id} episode={episode} t={t} language={i18n.language} clockFormat={clockFormat} />
                ))}
              </section>
            )}
            {summary && (
              <section className="sdm-section">
                <h3>{t('showDetails.about')}</h3>
                <p className="sdm-summary">{summary}</p>
              </section>
            )}
            <section className="sdm-section sdm-facts">
              <h3>{t('showDetails.showInfo')}</h3>
              <dl>
                {longDate(details.premiered, i18n.language) && (<><dt>{t('showDetails.premiered')}</dt><dd>{longDate(details.premiered, i18n.language)}</dd></>)}
                {longDate(details.ended, i18n.language) && (<><dt>{t('showDetails.ended')}</dt><dd>{longDate(details.ended, i18n.language)}</dd></>)}
                {details.language && (<><dt>{t('showDetails.language')}</dt><dd>{details.language}</dd></>)}
                {officialSite && (
                  <><dt>{t('showDetails.officialSite')}</dt>
                    <dd><button type="button" className="sdm-link" onClick={() => open(officialSite)}>{t('showDetails.visitWebsite')}</button></dd></>
                )}
                {imdbId && (
                  <><dt>{t('showDetails.imdb')}</dt>
                    <dd><button type="button" className="sdm-link" onClick={() => open(`${endpoint('imdb')}/title/${imdbId}`)}>{imdbId}</button></dd></>
                )}
              </dl>
              {tvmazeUrl && (
                <button type="button" className="btn-secondary" onClick={() => open(tvmazeUrl)}>{t('showDetails.viewOnTVMaze')}</button>
              )}
            </section>
          </div>
        )}
        {message && <div className="sdm-notification-toast" role="status">{message}</div>}
      </div>
      {picking && (
        <div onMouseDown={(event) => event.stopPropagation()} role="presentation">
          <ShowChannelPicker currentChannelName={channelName} networkName={details?.network?.name ?? details?.web_channel?.name ?? null}
            onSelect={chooseChannel} onClose={() => setPicking(false)} db={db} />
        </div>
      )}
      {dialog && (
        <div onMouseDown={(event) => event.stopPropagation()} role="presentation">
          <ShowNotificationsModal isOpen showName={details?.name ?? showName} channelName={channelName} episodes={episodes}
            configureOnly={dialog === 'configure'} onConfirm={confirmNotifications} onCancel={() => setDialog(null)}
            now={now} {...(db ? { db } : {})} {...(access ? { access } : {})} />
        </div>
      )}
    </div>
  );
}
