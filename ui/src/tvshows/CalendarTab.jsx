import { useEffect, useMemo, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from '../shell/core.js';
import Icon from '../kit/icons.jsx';
import { useEpgClockFormat } from '../uiState/uiStore.js';
import { MAX_CELL_EPISODES, episodesByDay, monthCells, monthKey, stepMonth } from './calendarGrid.js';
import { episodeCode, episodeTime, localDateKey } from './format.js';

const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];

function episodeTooltip(t, episode) {
  const parts = [episode.show_name, episodeCode(episode.season, episode.episode)];
  if (episode.channel_name) parts.push(t('calendarPage.onChannel', { channel: episode.channel_name }));
  return `${parts.join(' ')} - ${t('calendarPage.clickForDetails')}`;
}

/**
 * The month grid of the tracked shows' episodes. `month` and `episodes`
 * ({ month: its key, list }) are the page's; `onEpisodes(key, list)` stores a
 * month's list. The month the page holds is drawn at once and read again
 * behind it; another month waits for its read. `reloadToken` asks for the
 * month again (after a sync).
 */
export default function CalendarTab({ month, onMonth, episodes, onEpisodes, reloadToken, syncing, onSync, onOpenEpisode }) {
  const { t, i18n } = useTranslation('tvShows');
  const clockFormat = useEpgClockFormat();
  const key = monthKey(month);
  const heldMonth = useRef(episodes.month);
  heldMonth.current = episodes.month;
  const loading = episodes.month !== key;

  useEffect(() => {
    let live = true;
    invoke('get_calendar_episodes', { month: key })
      .then((list) => { if (live) onEpisodes(key, Array.isArray(list) ? list : []); })
      // A failed read keeps the month held; a month not held yet shows empty.
      .catch(() => { if (live && heldMonth.current !== key) onEpisodes(key, []); });
    return () => { live = false; };
  }, [key, reloadToken, onEpisodes]);

  const cells = useMemo(() => monthCells(month), [month]);
  const byDay = useMemo(() => episodesByDay(episodes.list), [episodes]);
  const today = localDateKey(new Date());
  const monthName = new Date(month.year, month.month, 1, 12).toLocaleDateString(i18n.language, { month: 'long', year: 'numeric' });

  return (
    <section className="tvcp-calendar">
      <header className="tvcp-section-head">
        <h2>{t('calendarPage.title')}</h2>
        <div className="tvcp-month-nav">
          <button type="button" className="tvcp-btn" onClick={() => onMonth(stepMonth(month, -1))}>
            <span aria-hidden="true">‹</span>{t('calendarPage.prev')}
          </button>
          <span className="tvcp-month-name" data-month={key}>{monthName}</span>
          <button type="button" className="tvcp-btn" onClick={() => onMonth(stepMonth(month, 1))}>
            {t('calendarPage.next')}<span aria-hidden="true">›</span>
          </button>
        </div>
        <button type="button" className="tvcp-btn is-accent tvcp-sync" disabled={syncing} onClick={onSync}>
          <Icon name="replay" />
          {syncing ? t('calendarPage.syncing') : t('calendarPage.sync')}
        </button>
      </header>
      {loading ? (
        <div className="tvcp-state"><span className="spinner" aria-hidden="true" />{t('calendarPage.loadingEpisodes')}</div>
      ) : (
        <div className="tvcp-grid" role="grid">
          {WEEKDAYS.map((day) => <div key={day} className="tvcp-weekday" role="columnheader">{t(`calendarPage.weekday${day}`)}</div>)}
          {cells.map((cell) => {
            const list = byDay.get(cell.key) ?? [];
            const classes = ['tvcp-cell'];
            if (cell.otherMonth) classes.push('other-month');
            if (cell.key === today) classes.push('today');
            return (
              <div key={cell.key} className={classes.join(' ')} data-date={cell.key} role="gridcell">
                <span className="tvcp-cell-day">{cell.day}</span>
                {list.slice(0, MAX_CELL_EPISODES).map((episode, index) => (
                  <button
                    key={`${episode.tvmaze_episode_id ?? 'x'}-${index}`}
                    type="button"
                    className="tvcp-cell-episode"
                    title={episodeTooltip(t, episode)}
                    onClick={() => { if (episode.tvmaze_episode_id != null) onOpenEpisode(episode); }}
                  >
                    <span className="tvcp-cell-time">{episodeTime(episode, clockFormat, i18n.language) ?? t('calendarPage.tba')}</span>
                    <span className="tvcp-cell-show">{episode.show_name}</span>
                  </button>
                ))}
                {list.length > MAX_CELL_EPISODES && (
                  <span className="tvcp-cell-more">{t('calendarPage.moreCount', { count: list.length - MAX_CELL_EPISODES })}</span>
                )}
              </div>
            );
          })}
        </div>
      )}
    </section>
  );
}
