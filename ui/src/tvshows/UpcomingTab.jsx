import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { stripTags } from './text.js';
import { mapBackendError } from '../i18n/mapBackendError.js';
import { useEpgClockFormat } from '../uiState/uiStore.js';
import Poster from './Poster.jsx';
import { dateOfKey, episodeCode, episodeTime, localDateKey, shiftDateKey } from './format.js';
import { fetchSchedule, filterSchedule, scheduleChannelName, scheduleShow } from './schedule.js';

/** The show record the details dialog gets for a schedule entry: not tracked, default settings. */
export function showOfScheduleEntry(entry) {
  const show = scheduleShow(entry);
  return {
    tvmaze_id: show.id,
    show_name: show.name,
    show_image: show.image?.medium ?? null,
    channel_name: scheduleChannelName(show),
    channel_id: null,
    status: show.status ?? null,
    last_synced: null,
    auto_add_to_watchlist: false,
    watchlist_reminder_enabled: true,
    watchlist_reminder_minutes: 5,
    watchlist_autoswitch_enabled: false,
    watchlist_autoswitch_seconds: 30,
  };
}

function ScheduleCard({ entry, tracked, onOpen, onTrack }) {
  const { t, i18n } = useTranslation('tvShows');
  const clockFormat = useEpgClockFormat();
  const show = scheduleShow(entry);
  const image = show.image?.medium ?? entry.image?.medium ?? null;
  const title = entry.name || t('calendarPage.episodeNumber', { number: entry.number ?? '?' });
  const time = episodeTime(entry, clockFormat, i18n.language);
  const channel = scheduleChannelName(show);
  const summary = stripTags(entry.summary ?? show.summary);
  return (
    <article className="tvcp-card tvcp-schedule-card" data-show-id={show.id}>
      <button type="button" className="tvcp-card-main" onClick={onOpen}>
        <Poster src={image} />
        <span className="tvcp-card-body">
          <span className="tvcp-card-title">{show.name || t('calendarPage.unknownShow')}</span>
          <span className="tvcp-card-episode">
            {title} <span className="tvcp-code">{episodeCode(entry.season, entry.number)}</span>
          </span>
          <span className="tvcp-card-facts">
            {time && <span>{time}</span>}
            {entry.runtime ? <span>{t('calendarPage.minutes', { count: entry.runtime })}</span> : null}
            {show.genres?.[0] && <span>{show.genres[0]}</span>}
            {channel && <span>{channel}</span>}
          </span>
          {summary && <span className="tvcp-card-summary">{summary}</span>}
        </span>
      </button>
      {tracked
        ? <span className="tvcp-tracked">{t('calendarPage.tracked')}</span>
        : (
          <button type="button" className="tvcp-btn is-accent tvcp-track-small" title={t('calendarPage.addToMyShows')} onClick={onTrack}>
            + {t('calendarPage.myShows')}
          </button>
        )}
    </article>
  );
}

/** One day's TV schedule from TVmaze, with the day chosen by steps or a date field. */
export default function UpcomingTab({ day, onDay, trackedIds, onOpenShow, onTrack }) {
  const { t, i18n } = useTranslation('tvShows');
  const [state, setState] = useState({ status: 'loading', entries: [], error: '' });
  const [attempt, setAttempt] = useState(0);
  const today = localDateKey(new Date());

  useEffect(() => {
    let live = true;
    setState((previous) => ({ ...previous, status: 'loading' }));
    fetchSchedule(day)
      .then((entries) => { if (live) setState({ status: 'ready', entries: filterSchedule(entries), error: '' }); })
      .catch((error) => { if (live) setState({ status: 'failed', entries: [], error: mapBackendError(error?.message ?? error) }); });
    return () => { live = false; };
  }, [day, attempt]);

  const date = dateOfKey(day);
  const count = state.status === 'ready' ? state.entries.length : 0;
  return (
    <section className="tvcp-upcoming">
      <header className="tvcp-section-head">
        <div>
          <h2>{t('calendarPage.upcomingShows')}</h2>
          <p className="tvcp-sub">{t('calendarPage.scheduleForWebChannels')}</p>
        </div>
        <div className="tvcp-day-nav">
          <button type="button" className="tvcp-btn" aria-label={t('calendarPage.prevDay')} title={t('calendarPage.prevDay')} onClick={() => onDay(shiftDateKey(day, -1))}>‹</button>
          <input
            type="date"
            className="tvcp-date"
            aria-label={t('calendarPage.chooseDay')}
            value={day}
            onChange={(event) => { if (/^\d{4}-\d{2}-\d{2}$/.test(event.target.value)) onDay(event.target.value); }}
          />
          <button type="button" className="tvcp-btn" aria-label={t('calendarPage.nextDay')} title={t('calendarPage.nextDay')} onClick={() => onDay(shiftDateKey(day, 1))}>›</button>
          {day !== today && <button type="button" className="tvcp-btn" onClick={() => onDay(today)}>{t('calendarPage.today')}</button>}
        </div>
      </header>
      <div className="tvcp-day-line">
        <span className={`tvcp-day-badge${day === today ? ' today' : ''}`} data-date={day}>
          <small>{date.toLocaleDateString(i18n.language, { weekday: 'short' })}</small>
          <strong>{date.getDate()}</strong>
        </span>
        <span className="tvcp-day-long">{date.toLocaleDateString(i18n.language, { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' })}</span>
        <span className="tvcp-day-count">{t('calendarPage.episodesCount', { count })}</span>
      </div>
      {state.status === 'loading' && <div className="tvcp-state"><span className="spinner" aria-hidden="true" />{t('calendarPage.loadingUpcoming')}</div>}
      {state.status === 'failed' && (
        <div className="tvcp-state is-error" role="alert">
          <strong>{t('calendarPage.failedLoadUpcoming')}</strong>
          <span>{state.error}</span>
          <button type="button" className="tvcp-btn" onClick={() => setAttempt((value) => value + 1)}>{t('common:retry')}</button>
        </div>
      )}
      {state.status === 'ready' && count === 0 && <div className="tvcp-state">{t('calendarPage.noEpisodesForDate')}</div>}
      {state.status === 'ready' && count > 0 && (
        <div className="tvcp-cards">
          {state.entries.map((entry, index) => {
            const show = scheduleShow(entry);
            return (
              <ScheduleCard
                key={`${entry.id ?? index}-${show.id}`}
                entry={entry}
                tracked={trackedIds.has(show.id)}
                onOpen={() => onOpenShow(showOfScheduleEntry(entry))}
                onTrack={() => onTrack({ ...show, image: show.image ?? null }, scheduleChannelName(show))}
              />
            );
          })}
        </div>
      )}
    </section>
  );
}
