import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { winningSide } from '../cards/display.js';
import { DetailTabs, HidingImage, Spinner, Unavailable, WatchOn, useDayTime, useGrouped } from './parts.jsx';

const TABS = [['stats', 'Team Stats'], ['players', 'Players'], ['plays', 'Scoring Plays'], ['info', 'Game Info']];
const sideName = (team) => team?.shortName || team?.name || '';

/** Both sides with their scores around the game's state; `withLines` adds short names, records and the period. */
export function Scoreboard({ event, summary, withLines = true }) {
  const dayTime = useDayTime(event.startTime);
  const winner = winningSide(event);
  const side = (team, score, key) => (
    <div className={`sports-detail-side ${key}${winner === key ? ' winning' : ''}`}>
      <HidingImage className="sports-detail-logo" src={team?.logo} />
      {withLines && <span className="sports-detail-short">{team?.shortName ?? ''}</span>}
      <span className="sports-detail-name">{team?.name}</span>
      {withLines && summary?.[`${key}Team`]?.record && <span className="sports-muted">{summary[`${key}Team`].record}</span>}
      <span className="sports-detail-score">{score ?? 0}</span>
    </div>
  );
  return (
    <div className="sports-detail-scoreboard">
      {side(event.awayTeam, event.awayScore, 'away')}
      <div className="sports-detail-middle">
        {event.status === 'live' ? (
          <>
            <span className="sports-live-dot pulsing" aria-hidden="true" />
            <span className="sports-detail-clock">{event.timeElapsed || 'LIVE'}</span>
            {withLines && event.period && <span className="sports-muted">{event.period}</span>}
          </>
        ) : <span className="sports-detail-clock">{dayTime}</span>}
        {event.venue && <span className="sports-muted">{event.venue}</span>}
      </div>
      {side(event.homeTeam, event.homeScore, 'home')}
    </div>
  );
}

function TeamStats({ event, summary }) {
  const { t } = useTranslation('sports');
  const home = summary?.homeTeam?.statistics ?? [];
  const away = summary?.awayTeam?.statistics ?? [];
  if (home.length === 0 && away.length === 0) return <Unavailable text={t('hub.teamStatsUnavailable')} />;
  const awayValue = (label) => away.find((row) => row.label === label)?.displayValue ?? '-';
  return (
    <table className="sports-detail-table stats">
      <thead>
        <tr>
          <th>{sideName(summary?.awayTeam?.shortName ? summary.awayTeam : event.awayTeam)}</th>
          <th>{t('hub.stat')}</th>
          <th>{sideName(summary?.homeTeam?.shortName ? summary.homeTeam : event.homeTeam)}</th>
        </tr>
      </thead>
      <tbody>
        {home.map((row, index) => (
          <tr key={`${row.label}-${index}`}>
            <td>{awayValue(row.label)}</td>
            <td className="sports-muted">{row.label}</td>
            <td>{row.displayValue}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function Players({ event, summary, side, onSide }) {
  const { t } = useTranslation('sports');
  const groups = { away: summary?.awayTeam?.playerStats ?? [], home: summary?.homeTeam?.playerStats ?? [] };
  const other = side === 'away' ? 'home' : 'away';
  const shown = groups[side].length === 0 && groups[other].length > 0 ? other : side;
  const team = (key) => summary?.[`${key}Team`] ?? event[`${key}Team`];
  const sideButton = (key) => {
    const logo = team(key)?.logo || event[`${key}Team`]?.logo;
    return (
      <button
        key={key}
        type="button"
        className={`sports-detail-side-button${shown === key ? ' active' : ''}`}
        disabled={groups[key].length === 0}
        onClick={() => onSide(key)}
      >
        {logo ? <HidingImage className="sports-detail-logo small" src={logo} /> : null}
        {!logo && String(team(key)?.name ?? '').slice(0, 2).toUpperCase()}
      </button>
    );
  };
  return (
    <>
      <div className="sports-detail-sides">{sideButton('away')}{sideButton('home')}</div>
      {groups[shown].length === 0 ? <Unavailable text={t('hub.playerStatsUnavailable')} /> : groups[shown].map((group) => (
        <section key={group.name} className="sports-detail-section">
          <h4>{group.text}</h4>
          <table className="sports-detail-table players">
            <thead>
              <tr>
                <th>{t('hub.player')}</th>
                {group.labels.map((label, i) => <th key={`${label}-${i}`} title={group.descriptions?.[i]}>{label}</th>)}
              </tr>
            </thead>
            <tbody>
              {group.athletes.map((athlete) => (
                <tr key={athlete.athleteId || athlete.name}>
                  <td className="sports-detail-athlete">
                    <HidingImage className="sports-detail-headshot" src={athlete.headshot} />
                    {athlete.jersey && <span className="sports-muted">#{athlete.jersey}</span>}
                    <span>{athlete.name}</span>
                  </td>
                  {athlete.stats.map((value, i) => <td key={i}>{value}</td>)}
                </tr>
              ))}
            </tbody>
          </table>
        </section>
      ))}
    </>
  );
}

/** "home", "away" or null: the side a scoring play belongs to. */
export function playSide(play, summary, event) {
  const id = String(play?.teamId ?? '');
  if (!id) return null;
  if (id === summary?.homeTeam?.id || id === String(event?.homeTeam?.id ?? '')) return 'home';
  if (id === summary?.awayTeam?.id || id === String(event?.awayTeam?.id ?? '')) return 'away';
  return null;
}

function ScoringPlays({ event, summary }) {
  const { t } = useTranslation('sports');
  const plays = summary?.scoringPlays ?? [];
  if (plays.length === 0) return <Unavailable text={t('hub.noScoringPlays')} />;
  return (
    <ol className="sports-detail-plays">
      {plays.map((play, index) => {
        const side = playSide(play, summary, event);
        const team = side ? (summary?.[`${side}Team`] ?? event[`${side}Team`]) : null;
        return (
          <li key={play.id ?? index} className={`sports-detail-play${side ? ` ${side}` : ''}`}>
            <span className="sports-muted">{[play.period, play.clock].filter(Boolean).join(' · ')}</span>
            {team && <HidingImage className="sports-detail-logo small" src={team.logo} />}
            {team && <strong>{sideName(team)}</strong>}
            <span className="sports-detail-play-text">{play.text}</span>
            {play.scoringType && <span className="sports-muted">{play.scoringType}</span>}
            <span className="sports-detail-play-score">{play.awayScore ?? 0}-{play.homeScore ?? 0}</span>
          </li>
        );
      })}
    </ol>
  );
}

/** Venue, attendance, officials, broadcasts and the event's channels, each only with content. */
export function GameInfo({ event, summary, onChannelClick, withBroadcast = true }) {
  const { t } = useTranslation('sports');
  const grouped = useGrouped();
  const venue = summary?.venue;
  const attendance = Number(summary?.attendance);
  const officials = (summary?.officials ?? []).filter(Boolean);
  const broadcasts = (summary?.broadcasts ?? []).filter(Boolean);
  return (
    <div className="sports-detail-info">
      {venue?.name && (
        <section className="sports-detail-section"><h4>{t('hub.venue')}</h4><p>{venue.name}{venue.city ? `, ${venue.city}` : ''}</p></section>
      )}
      {attendance > 0 && (
        <section className="sports-detail-section"><h4>{t('hub.attendance')}</h4><p>{grouped(attendance)}</p></section>
      )}
      {officials.length > 0 && (
        <section className="sports-detail-section"><h4>{t('hub.officials')}</h4><p>{officials.join(', ')}</p></section>
      )}
      {withBroadcast && broadcasts.length > 0 && (
        <section className="sports-detail-section"><h4>{t('hub.broadcast')}</h4><p>{broadcasts.join(', ')}</p></section>
      )}
      <WatchOn event={event} onChannelClick={onChannelClick} />
    </div>
  );
}

/** The details of a team game: scoreboard and the stats, players, scoring plays and information tabs. */
export function TeamSportLayout({ event, summary, loading, onChannelClick }) {
  const [tab, setTab] = useState('stats');
  const [side, setSide] = useState('away');
  const contentRef = useRef(null);
  const select = (next) => {
    setTab(next);
    if (contentRef.current) contentRef.current.scrollTop = 0;
  };
  let body;
  if (loading) body = <Spinner />;
  else if (tab === 'stats') body = <TeamStats event={event} summary={summary} />;
  else if (tab === 'players') body = <Players event={event} summary={summary} side={side} onSide={setSide} />;
  else if (tab === 'plays') body = <ScoringPlays event={event} summary={summary} />;
  else body = <GameInfo event={event} summary={summary} onChannelClick={onChannelClick} />;
  return (
    <>
      <Scoreboard event={event} summary={summary} />
      <DetailTabs tabs={TABS} selected={tab} onSelect={select} />
      <div className="sports-detail-content" ref={contentRef}>{body}</div>
    </>
  );
}
