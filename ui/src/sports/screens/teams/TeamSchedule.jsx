// The team page's Schedule tab: a summary of the next and latest games, or
// the whole season by month, grouped into series.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import i18n from '../../../i18n/index.js';
import { formatGameTime } from '../../records/events.js';
import { FallbackImage } from './parts.jsx';
import { groupByMonth, groupSeries, resultLetter, seriesRecord, sideOf } from './teamModel.js';

const format = (options) => new Intl.DateTimeFormat(i18n.language || undefined, options);

function GameRow({ event, teamId, clockFormat, onOpenGame, onNetwork }) {
  const { t } = useTranslation('sports');
  const side = sideOf(event, teamId);
  const letter = resultLetter(event, teamId);
  const network = event.channels?.[0]?.name;
  return (
    <div
      className="sports-teams-game"
      role="button"
      tabIndex={0}
      data-id={event.id}
      onClick={() => onOpenGame(event)}
      onKeyDown={(e) => { if (e.key === 'Enter') onOpenGame(event); }}
    >
      <span className="sports-teams-game-date">
        {format({ weekday: 'short', month: 'short', day: 'numeric' }).format(new Date(event.startTime))}
        <small>{formatGameTime(event.startTime, clockFormat)}</small>
      </span>
      <span className="sports-teams-game-opponent">
        <span className="sports-teams-muted">{side.isHome ? t('teams.vs') : '@'}</span>
        <FallbackImage src={side.opponent.logo} className="sports-teams-tiny-logo" />
        {side.opponent.name}
      </span>
      {letter && (
        <span className={`sports-teams-score result-${letter.toLowerCase()}`}>
          {`${side.own}-${side.other} ${letter}`}
        </span>
      )}
      {event.status === 'live' && <span className="sports-teams-live-pill">{t('statusLive')}</span>}
      {network && (
        <button type="button" className="sports-teams-network" onClick={(e) => { e.stopPropagation(); onNetwork?.(network); }}>
          {network}
        </button>
      )}
    </div>
  );
}

function SeriesCard({ series, teamId, rowProps }) {
  const { t } = useTranslation('sports');
  const [open, setOpen] = useState(false);
  const short = format({ month: 'short', day: 'numeric' });
  const [from, to] = [short.format(new Date(series.startDate)), short.format(new Date(series.endDate))];
  const record = seriesRecord(series);
  return (
    <div className="sports-teams-series">
      <button type="button" className="sports-teams-series-head" aria-expanded={open} onClick={() => setOpen(!open)}>
        <FallbackImage src={series.opponent.logo} className="sports-teams-tiny-logo" />
        <span>{series.isHome ? t('teams.vs') : '@'} {series.opponent.shortName || series.opponent.name}</span>
        <span className="sports-teams-muted">
          {from === to ? from : `${from} – ${to}`}{' • '}{t('teams.seriesGames', { count: series.events.length })}
        </span>
        {record && <span className={`sports-teams-record-pill ${record.tone}`}>{record.text}</span>}
      </button>
      {open && series.events.map((event) => <GameRow key={event.id} event={event} teamId={teamId} {...rowProps} />)}
    </div>
  );
}

export default function TeamSchedule({ schedule, teamId, clockFormat, onOpenGame, onNetwork }) {
  const { t } = useTranslation('sports');
  const [full, setFull] = useState(false);
  const [bySeries, setBySeries] = useState(true);
  const rowProps = { clockFormat, onOpenGame, onNetwork };
  const { upcoming, past } = schedule;
  const total = upcoming.length + past.length;
  if (total === 0) return <p className="sports-teams-empty">{t('teams.noSchedule')}</p>;

  if (!full) {
    return (
      <div className="sports-teams-schedule">
        {upcoming.length > 1 && (
          <section>
            <h4>{t('teams.upcomingSchedule')}</h4>
            {upcoming.slice(1, 6).map((event) => <GameRow key={event.id} event={event} teamId={teamId} {...rowProps} />)}
          </section>
        )}
        {past.length > 0 && (
          <section>
            <h4>{t('teams.recentResults')}</h4>
            {past.slice(0, 5).map((event) => <GameRow key={event.id} event={event} teamId={teamId} {...rowProps} />)}
          </section>
        )}
        <button type="button" className="sports-teams-bar" onClick={() => setFull(true)}>
          {t('teams.viewFullSchedule', { count: total })}
        </button>
      </div>
    );
  }

  const monthName = format({ month: 'long', year: 'numeric' });
  return (
    <div className="sports-teams-schedule">
      <div className="sports-teams-section-head">
        <h4>{t('teams.fullSchedule')}</h4>
        <div className="sports-teams-toggle">
          <button type="button" aria-pressed={bySeries} className={bySeries ? 'active' : ''} onClick={() => setBySeries(true)}>{t('teams.groupBySeries')}</button>
          <button type="button" aria-pressed={!bySeries} className={!bySeries ? 'active' : ''} onClick={() => setBySeries(false)}>{t('teams.allGames')}</button>
        </div>
      </div>
      {groupByMonth([...upcoming, ...past]).map((month) => (
        <section key={month.key}>
          <h5>{t('teams.monthGames', { month: monthName.format(month.date), count: month.events.length })}</h5>
          {bySeries
            ? groupSeries(month.events, teamId).map((item) => (item.kind === 'series'
              ? <SeriesCard key={item.id} series={item} teamId={teamId} rowProps={rowProps} />
              : <GameRow key={item.event.id} event={item.event} teamId={teamId} {...rowProps} />))
            : month.events.map((event) => <GameRow key={event.id} event={event} teamId={teamId} {...rowProps} />)}
        </section>
      ))}
      <button type="button" className="sports-teams-bar" onClick={() => setFull(false)}>{t('teams.collapseSchedule')}</button>
    </div>
  );
}
