import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { db as libraryDb } from '../../library/index.js';
import { libraryAccess } from '../../library/access/index.js';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { upcomingEpisodes, airInstantMs, airDateMs } from '../upcoming.js';
import { episodeCode, stripTags } from '../text.js';
import './showDetails.css';

export const REMINDER_MAX_MINUTES = 120;
export const AUTOSWITCH_MAX_SECONDS = 300;
const LISTED = 5;
const MINUTE_MS = 60_000;
const DEFAULT_RUNTIME_MINUTES = 60;

export const DEFAULT_OPTIONS = Object.freeze({
  reminder_enabled: true, reminder_minutes: 5, autoswitch_enabled: false, autoswitch_seconds_before: 30,
});

/** A typed number within 0..max; anything that is not a number counts as 0. */
export function clampTyped(text, max) {
  const value = Number.parseInt(String(text ?? ''), 10);
  return Number.isFinite(value) ? Math.min(max, Math.max(0, value)) : 0;
}

/** The watchlist programme of an episode added by hand from the show's details. */
export function handAddedProgram(showName, episode, now) {
  const name = episode.name || `Episode ${episode.number}`;
  const code = episodeCode(episode.season, episode.number);
  const summary = stripTags(episode.summary).trim();
  let description = code;
  if (code && summary) description = `${code} - ${summary}`;
  else if (!code) description = summary;
  const start = airInstantMs(episode.airstamp) ?? airDateMs(episode.airdate) ?? now;
  return {
    id: `myshows_${showName}_${episode.id}_${episode.airdate || 'unknown'}`,
    title: `*NEW* ${showName} - ${name} (From My Shows)`,
    description,
    start,
    end: start + (episode.runtime || DEFAULT_RUNTIME_MINUTES) * MINUTE_MS,
  };
}

function useTargetChannel(channelName, db, t) {
  const [state, setState] = useState({ channel: null, error: null });
  useEffect(() => {
    let live = true;
    setState({ channel: null, error: null });
    if (!channelName) return undefined;
    db.query('SELECT * FROM channels WHERE lower(name) = lower(?) LIMIT 1', [channelName])
      .then((rows) => {
        if (!live) return;
        setState(rows[0]
          ? { channel: rows[0], error: null }
          : { channel: null, error: t('showNotifications.channelNotFound', { name: channelName }) });
      })
      .catch(() => { if (live) setState({ channel: null, error: t('showNotifications.failedToLookupChannel') }); });
    return () => { live = false; };
  }, [channelName, db, t]);
  return state;
}

function shortDate(airdate, language) {
  const ms = airDateMs(airdate);
  if (ms === null) return null;
  return new Intl.DateTimeFormat(language, { month: 'short', day: 'numeric', timeZone: 'UTC' }).format(ms);
}

/**
 * Reminder and switch options for a show's upcoming episodes: in normal mode
 * it adds them to the watchlist itself, in configure mode it only hands the
 * options to `onConfirm` (the auto-add of the details dialog does the rest).
 */
export default function ShowNotificationsModal({
  isOpen, showName, channelName, episodes, onConfirm, onCancel, configureOnly = false,
  db = libraryDb, access = libraryAccess, now = () => Date.now(),
}) {
  const { t, i18n } = useTranslation('tvShows');
  const [options, setOptions] = useState(DEFAULT_OPTIONS);
  const [adding, setAdding] = useState(false);
  const [error, setError] = useState(null);
  const { channel, error: lookupError } = useTargetChannel(isOpen ? channelName : null, db, t);
  const clock = useRef(now);
  clock.current = now;
  const upcoming = useMemo(() => (isOpen ? upcomingEpisodes(episodes, clock.current()) : []), [isOpen, episodes]);
  const close = () => { if (!adding) onCancel?.(); };
  useEscapeKey(close, { active: Boolean(isOpen), first: true });
  if (!isOpen) return null;

  const set = (key, value) => setOptions((current) => ({ ...current, [key]: value }));
  const count = upcoming.length;
  const confirm = async () => {
    if (!channel) {
      setError(t('showNotifications.noChannelSetForShow'));
      return;
    }
    if (configureOnly) {
      onConfirm?.(count, options.reminder_enabled, options.reminder_minutes, options.autoswitch_enabled,
        options.autoswitch_seconds_before);
      return;
    }
    setAdding(true);
    let added = 0;
    try {
      for (const episode of upcoming) {
        if (await access.addToWatchlist(handAddedProgram(showName, episode, clock.current()), channel, options)) added += 1;
      }
    } catch {
      // counted so far
    }
    setAdding(false);
    onConfirm?.(added, options.reminder_enabled, options.reminder_minutes, options.autoswitch_enabled,
      options.autoswitch_seconds_before);
  };

  const shownError = error ?? lookupError;
  return (
    <div className="modal-backdrop snm-backdrop" role="presentation" onMouseDown={close}>
      <div className="modal snm-dialog" role="dialog" aria-modal="true" aria-labelledby="snm-title"
        onMouseDown={(event) => event.stopPropagation()}>
        <div className="snm-head">
          <h3 id="snm-title">
            <span aria-hidden="true">{configureOnly ? '⚙' : '🔔'}</span>{' '}
            {configureOnly ? t('showNotifications.autoAddSettings') : t('showNotifications.notifications')}
          </h3>
          <button type="button" className="snm-close" aria-label={t('showNotifications.close')} onClick={close}>×</button>
        </div>
        <div className="snm-body">
          <p className="snm-show">{showName}</p>
          <p className="snm-line">
            {channelName ? t('showNotifications.channelLabel', { name: channelName }) : t('showNotifications.noChannelSet')}
          </p>
          <p className="snm-line">
            {configureOnly
              ? t('showNotifications.willAutoAdd', { count })
              : t('showNotifications.willAddToWatchlist', { count })}
          </p>
          {shownError && <p className="snm-error" role="alert">{shownError}</p>}
          {count > 0 ? (
            <div className="snm-episodes">
              <p className="snm-label">{t('showNotifications.upcomingEpisodesLabel')}</p>
              <ul>
                {upcoming.slice(0, LISTED).map((episode) => (
                  <li key={episode.id}>
                    <span className="snm-new">{t('showNotifications.newMark')}</span>{' '}
                    <span>{episode.name || t('showNotifications.episodeNumber', { number: episode.number })}</span>{' '}
                    <span className="snm-code">{episodeCode(episode.season, episode.number)}</span>{' '}
                    <span className="snm-date">{shortDate(episode.airdate, i18n.language) ?? t('showNotifications.tba')}</span>
                  </li>
                ))}
              </ul>
              {count > LISTED && <p className="snm-more">{t('showNotifications.moreEpisodes', { count: count - LISTED })}</p>}
            </div>
          ) : (
            <p className="snm-line">{t('showNotifications.noUpcomingForShow')}</p>
          )}
          {count > 0 && channel && (
            <div className="snm-options">
              <label className="snm-check">
                <input type="checkbox" checked={options.reminder_enabled}
                  onChange={(event) => set('reminder_enabled', event.target.checked)} />
                <span aria-hidden="true">🔔</span> {t('showNotifications.setReminder')}
              </label>
              {options.reminder_enabled && (
                <div className="snm-field">
                  <span>{t('showNotifications.remindMe')}</span>
                  <input type="number" min={0} max={REMINDER_MAX_MINUTES} value={options.reminder_minutes}
                    aria-label={t('showNotifications.minutesBeforeStart')}
                    onChange={(event) => set('reminder_minutes', clampTyped(event.target.value, REMINDER_MAX_MINUTES))} />
                  <span>{t('showNotifications.minutesBeforeStart')}</span>
                  {options.reminder_minutes === 0 && <span className="snm-hint">{t('showNotifications.atProgramStart')}</span>}
                </div>
              )}
              <label className="snm-check">
                <input type="checkbox" checked={options.autoswitch_enabled}
                  onChange={(event) => set('autoswitch_enabled', event.target.checked)} />
                <span aria-hidden="true">🔄</span> {t('showNotifications.autoSwitchChannel')}
              </label>
              {options.autoswitch_enabled && (
                <div className="snm-field">
                  <span>{t('showNotifications.autoSwitch')}</span>
                  <input type="number" min={0} max={AUTOSWITCH_MAX_SECONDS} value={options.autoswitch_seconds_before}
                    aria-label={t('showNotifications.secondsBeforeStart')}
                    onChange={(event) => set('autoswitch_seconds_before', clampTyped(event.target.value, AUTOSWITCH_MAX_SECONDS))} />
                  <span>{t('showNotifications.secondsBeforeStart')}</span>
                  <span className="snm-hint">
                    {options.autoswitch_seconds_before === 0
                      ? t('showNotifications.atProgramStart')
                      : t('showNotifications.willSwitchEarly', { channel: channelName, count: options.autoswitch_seconds_before })}
                  </span>
                </div>
              )}
            </div>
          )}
        </div>
        <div className="snm-foot">
          <button type="button" className="btn-secondary" onClick={close} disabled={adding}>{t('common:cancel')}</button>
          <button type="button" className="btn-primary" onClick={confirm} disabled={adding || count === 0 || !channel}>
            {adding && <span className="snm-spinner" aria-hidden="true" />}
            {adding && t('showNotifications.adding')}
            {!adding && configureOnly && t('showNotifications.enableAutoAdd', { count })}
            {!adding && !configureOnly && t('showNotifications.addEpisodesToWatchlist', { count })}
          </button>
        </div>
      </div>
    </div>
  );
}
