import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  DAY_ENTRIES, byDay, calendarEntries, dayDate, listSections, localToday, monthGrid,
} from './calendar.js';
import { FadeImage, Letter } from './MetaCard.jsx';
import { fetchFromTypeAddon } from './opening.js';
import { useStremioPage } from './pageContext.js';
import { fetchMeta } from './services.js';
import { useAccountLists } from './useAccountLists.js';

const WEEKDAYS = ['sun', 'mon', 'tue', 'wed', 'thu', 'fri', 'sat'];
const number = (value) => (value === undefined || value === null || value === '' ? '?' : value);

function useOpenSeries() {
  const { addons, openMeta } = useStremioPage();
  return async (series) => {
    const meta = await fetchFromTypeAddon({ id: series.id, type: 'series' }, { addons, fetchMeta });
    if (meta) openMeta(meta);
  };
}

function MonthView({ entries, today }) {
  const { t, i18n } = useTranslation('stremio');
  const open = useOpenSeries();
  const start = dayDate(today);
  const [month, setMonth] = useState({ year: start.getUTCFullYear(), month: start.getUTCMonth() });
  const days = monthGrid(month.year, month.month);
  const groups = byDay(entries);
  const title = new Intl.DateTimeFormat(i18n.language, { month: 'long', year: 'numeric', timeZone: 'UTC' })
    .format(new Date(Date.UTC(month.year, month.month, 1)));
  const step = (by) => setMonth(({ year, month: current }) => {
    const next = new Date(Date.UTC(year, current + by, 1));
    return { year: next.getUTCFullYear(), month: next.getUTCMonth() };
  });
  return (
    <div className="strem-month">
      <div className="strem-month__head">
        <button type="button" className="strem-icon-button" aria-label={t('page.calendar.previousMonth')} onClick={() => step(-1)}>‹</button>
        <h3>{title}</h3>
        <button type="button" className="strem-icon-button" aria-label={t('page.calendar.nextMonth')} onClick={() => step(1)}>›</button>
      </div>
      <div className="strem-month__grid" role="grid">
        {WEEKDAYS.map((day) => <div key={day} className="strem-month__weekday" role="columnheader">{t(`page.calendar.weekdays.${day}`)}</div>)}
        {days.map(({ day, inMonth }) => {
          const list = groups.get(day) ?? [];
          return (
            <div key={day} role="gridcell" className={`strem-month__day${inMonth ? '' : ' is-outside'}${day === today ? ' is-today' : ''}`}>
              <span className="strem-month__number">{dayDate(day).getUTCDate()}</span>
              {list.slice(0, DAY_ENTRIES).map((entry) => (
                <button key={entry.key} type="button" className={`strem-month__entry${entry.watched ? ' is-watched' : ''}`} onClick={() => open(entry.series)}>
                  {t('page.calendar.dayEntry', { season: number(entry.video.season), episode: number(entry.video.episode), name: entry.series.name })}
                </button>
              ))}
              {list.length > DAY_ENTRIES && <span className="strem-month__more">{t('page.calendar.more', { count: list.length - DAY_ENTRIES })}</span>}
            </div>
          );
        })}
      </div>
    </div>
  );
}

function EntryCard({ entry }) {
  const { t, i18n } = useTranslation('stremio');
  const open = useOpenSeries();
  const date = new Intl.DateTimeFormat(i18n.language, {
    weekday: 'short', month: 'short', day: 'numeric', year: 'numeric', timeZone: 'UTC',
  }).format(dayDate(entry.day));
  const title = entry.video.title || entry.video.name;
  return (
    <button type="button" className="strem-air-card" onClick={() => open(entry.series)}>
      <span className="strem-air-card__poster">
        <FadeImage src={entry.series.poster} fallback={<Letter name={entry.series.name} />} />
      </span>
      <span className="strem-air-card__text">
        <strong>{entry.series.name}</strong>
        <span>
          {t('page.calendar.episode', { season: number(entry.video.season), episode: number(entry.video.episode) })}
          {title ? t('page.calendar.episodeTitle', { title }) : ''}
        </span>
        {entry.watched && <span className="strem-air-card__watched">{t('page.calendar.watched')}</span>}
        <span className="strem-air-card__date">{date}</span>
      </span>
    </button>
  );
}

function ListView({ entries, today }) {
  const { t } = useTranslation('stremio');
  const sections = listSections(entries, today);
  return (
    <div className="strem-air-list">
      {['today', 'thisWeek', 'upcoming', 'recent'].map((name) => (
        <section key={name} className="strem-air-list__section" aria-label={t(`page.calendar.sections.${name}`)}>
          <h3>
            {t(`page.calendar.sections.${name}`)}
            <span className="strem-count">{sections[name].length}</span>
          </h3>
          <div className="strem-air-list__cards">
            {sections[name].map((entry) => <EntryCard key={entry.key} entry={entry} />)}
          </div>
        </section>
      ))}
    </div>
  );
}

/** Air dates of the library's series, as a month grid or as lists. */
export default function CalendarView({ now = Date.now }) {
  const { t } = useTranslation('stremio');
  const lists = useAccountLists();
  const [mode, setMode] = useState('calendar');
  const entries = useMemo(() => calendarEntries(lists.library, lists.isFinished), [lists.library, lists.isFinished]);
  const today = localToday(now());
  if (entries.length === 0) return <p className="strem-empty">{t('page.calendar.empty')}</p>;
  return (
    <div className="strem-calendar">
      <div className="strem-tabs" role="tablist">
        {['calendar', 'list'].map((name) => (
          <button key={name} type="button" role="tab" aria-selected={mode === name} className={mode === name ? 'is-active' : ''} onClick={() => setMode(name)}>
            {t(`page.calendar.modes.${name}`)}
          </button>
        ))}
      </div>
      {mode === 'calendar' ? <MonthView entries={entries} today={today} /> : <ListView entries={entries} today={today} />}
    </div>
  );
}
