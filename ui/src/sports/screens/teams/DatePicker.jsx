// The Games view's date rail and its calendar dialog.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import i18n from '../../../i18n/index.js';
import { useEscapeKey } from '../../../kit/useEscapeKey.js';
import { addDays, isSameDay, monthGrid, startOfDay } from './leagueModel.js';

const format = (options) => new Intl.DateTimeFormat(i18n.language || undefined, options);

function CalendarDialog({ selected, leagueName, onSelect, onClose, today }) {
  const { t } = useTranslation('sports');
  const [month, setMonth] = useState(new Date(selected.getFullYear(), selected.getMonth(), 1));
  useEscapeKey(onClose, { first: true });
  const choose = (date) => { onSelect(startOfDay(date)); onClose(); };
  const weekdays = monthGrid(new Date(2023, 0, 1)).slice(0, 7).map(({ date }) => format({ weekday: 'short' }).format(date));
  return (
    <div className="sports-teams-backdrop" role="presentation" onClick={(e) => { if (e.target === e.currentTarget) onClose(); }}>
      <div className="sports-teams-calendar" role="dialog" aria-modal="true" aria-label={t('leagues.calendarTitle')}>
        <div className="dialog-head">
          <h3>{t('leagues.calendarTitle')} <span className="sports-teams-badge">{leagueName}</span></h3>
          <button type="button" className="dialog-close" aria-label={t('teams.close')} onClick={onClose}>✕</button>
        </div>
        <div className="sports-teams-filters">
          <button type="button" onClick={() => choose(addDays(today, -1))}>{t('leagues.yesterday')}</button>
          <button type="button" onClick={() => choose(today)}>{t('leagues.today')}</button>
          <button type="button" onClick={() => choose(addDays(today, 1))}>{t('leagues.tomorrow')}</button>
        </div>
        <div className="sports-teams-calendar-head">
          <button type="button" title={t('leagues.previousMonth')} aria-label={t('leagues.previousMonth')} onClick={() => setMonth(new Date(month.getFullYear(), month.getMonth() - 1, 1))}>‹</button>
          <strong>{format({ month: 'long', year: 'numeric' }).format(month)}</strong>
          <button type="button" title={t('leagues.nextMonth')} aria-label={t('leagues.nextMonth')} onClick={() => setMonth(new Date(month.getFullYear(), month.getMonth() + 1, 1))}>›</button>
        </div>
        <div className="sports-teams-calendar-grid">
          {weekdays.map((name) => <span key={name} className="sports-teams-muted">{name}</span>)}
          {monthGrid(month).map(({ date, inMonth }) => (
            <button
              key={date.toISOString()}
              type="button"
              className={`${inMonth ? '' : 'other-month'}${isSameDay(date, selected) ? ' selected' : ''}${isSameDay(date, today) ? ' today' : ''}`}
              onClick={() => choose(date)}
            >
              {date.getDate()}
            </button>
          ))}
        </div>
        <div className="sports-teams-dialog-actions">
          <span className="sports-teams-muted">
            {t('leagues.selectedDate')} {format({ weekday: 'short', month: 'short', day: 'numeric', year: 'numeric' }).format(selected)}
          </span>
          <button type="button" className="sports-teams-primary" onClick={onClose}>{t('leagues.done')}</button>
        </div>
      </div>
    </div>
  );
}

export default function DatePicker({ selected, anchor, leagueName, onSelect, today }) {
  const { t } = useTranslation('sports');
  const [calendar, setCalendar] = useState(false);
  const days = Array.from({ length: 7 }, (_, i) => addDays(anchor, i - 3));
  return (
    <div className="sports-teams-date-rail">
      <button type="button" title={t('leagues.previousWeek')} aria-label={t('leagues.previousWeek')} onClick={() => onSelect(addDays(anchor, -7), true)}>‹</button>
      {days.map((day) => (
        <button key={day.toISOString()} type="button" className={`sports-teams-day${isSameDay(day, selected) ? ' selected' : ''}`} aria-pressed={isSameDay(day, selected)} onClick={() => onSelect(day)}>
          <small>{format({ weekday: 'short' }).format(day)}</small>
          <strong>{day.getDate()}</strong>
        </button>
      ))}
      <button type="button" title={t('leagues.nextWeek')} aria-label={t('leagues.nextWeek')} onClick={() => onSelect(addDays(anchor, 7), true)}>›</button>
      <button type="button" className="sports-teams-date-title" title={t('leagues.dateTitleHint')} onClick={() => setCalendar(true)}>
        {format({ weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' }).format(selected)}
      </button>
      <button type="button" title={t('leagues.pickDateHint')} onClick={() => setCalendar(true)}>{t('leagues.pickDate')}</button>
      {!isSameDay(selected, today) && <button type="button" onClick={() => onSelect(today)}>{t('leagues.today')}</button>}
      {calendar && <CalendarDialog selected={selected} leagueName={leagueName} onSelect={onSelect} onClose={() => setCalendar(false)} today={today} />}
    </div>
  );
}
