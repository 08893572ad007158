import { useTranslation } from 'react-i18next';
import { TeamLogo } from '../cards/TeamLogo.jsx';
import { parClass } from '../cards/display.js';
import { EventTitleBar, HidingImage, Unavailable, WatchOn } from './parts.jsx';

const MEDALS = ['gold', 'silver', 'bronze'];

/** A fight card: the main event, then every bout in order. */
export function FightLayout({ event, onChannelClick }) {
  const { t } = useTranslation('sports');
  const bouts = event.matches ?? [];
  const main = bouts[bouts.length - 1];
  return (
    <div className="sports-detail-content">
      <EventTitleBar event={event} />
      {main && (
        <div className="sports-detail-main-event">
          <div className="sports-detail-fighter">
            <TeamLogo name={event.awayTeam?.name} logo={event.awayTeam?.logo} size="large" />
            <strong>{event.awayTeam?.name}</strong>
            {main.awayRecord && <span className="sports-muted">{main.awayRecord}</span>}
          </div>
          <div className="sports-detail-versus"><span className="sports-card-vs">{t('hub.vsBig')}</span>{main.subtitle && <span className="sports-muted">{main.subtitle}</span>}</div>
          <div className="sports-detail-fighter">
            <TeamLogo name={event.homeTeam?.name} logo={event.homeTeam?.logo} size="large" />
            <strong>{event.homeTeam?.name}</strong>
            {main.homeRecord && <span className="sports-muted">{main.homeRecord}</span>}
          </div>
        </div>
      )}
      <section className="sports-detail-section">
        <h4>{t('hub.fightCard')}</h4>
        <ol className="sports-detail-bouts">
          {bouts.map((bout, index) => (
            <li key={bout.id || index} className="sports-detail-bout">
              <span className="sports-detail-bout-number">{index + 1}</span>
              <span className="sports-detail-bout-names">
                <strong>{bout.awayName}</strong> <span className="sports-muted">{t('hub.vs')}</span> <strong>{bout.homeName}</strong>
              </span>
              <span className="sports-muted">{[bout.awayRecord, bout.homeRecord].filter(Boolean).join(' · ')}</span>
              {bout.subtitle && <span className="sports-card-weight">{bout.subtitle}</span>}
              {bout.status === 'live' && <span className="sports-live-badge">{t('statusLive')}</span>}
              {index === bouts.length - 1 && <span className="sports-link-badge primary">{t('hub.mainEvent')}</span>}
            </li>
          ))}
        </ol>
      </section>
      <WatchOn event={event} onChannelClick={onChannelClick} />
    </div>
  );
}

/** A race: the podium and the full results. */
export function RaceLayout({ event, onChannelClick }) {
  const { t } = useTranslation('sports');
  const results = event.matches ?? [];
  return (
    <div className="sports-detail-content">
      <EventTitleBar event={event} />
      {results.length === 0 ? <Unavailable text={t('hub.raceResultsUnavailable')} /> : (
        <>
          <div className="sports-detail-podium">
            {results.slice(0, 3).map((driver, index) => (
              <div key={driver.id || index} className={`sports-detail-podium-step ${MEDALS[index]}`}>
                <span className="sports-podium-place">{driver.position || index + 1}</span>
                <TeamLogo name={driver.awayName} logo={driver.awayLogo} size="large" />
                <strong>{driver.awayName}</strong>
                <span className="sports-muted">{driver.homeName}</span>
                {driver.subtitle && <span>{driver.subtitle}</span>}
                {driver.points !== undefined && <span className="sports-muted">{driver.points} pts</span>}
              </div>
            ))}
          </div>
          <section className="sports-detail-section">
            <h4>{t('hub.raceResults')}</h4>
            <table className="sports-detail-table">
              <thead>
                <tr><th>{t('hub.pos')}</th><th>{t('hub.driver')}</th><th>{t('hub.team')}</th><th>{t('hub.timeInterval')}</th><th>{t('hub.pts')}</th></tr>
              </thead>
              <tbody>
                {results.map((driver, index) => (
                  <tr key={driver.id || index} className={driver.position >= 1 && driver.position <= 3 ? 'podium' : undefined}>
                    <td>{driver.position || '-'}</td>
                    <td className="sports-detail-athlete"><HidingImage className="sports-detail-headshot" src={driver.awayLogo} />{driver.awayName}</td>
                    <td>{driver.homeName}</td>
                    <td>{driver.subtitle || '-'}</td>
                    <td>{driver.points ?? '-'}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </section>
        </>
      )}
      <WatchOn event={event} onChannelClick={onChannelClick} />
    </div>
  );
}

/** A golf tournament's leaderboard with one column per round of the leader. */
export function GolfLayout({ event, onChannelClick }) {
  const { t } = useTranslation('sports');
  const rows = event.matches ?? [];
  const rounds = rows[0]?.roundScores?.length ?? 0;
  return (
    <div className="sports-detail-content">
      <EventTitleBar event={event} />
      {rows.length === 0 ? <Unavailable text={t('hub.leaderboardUnavailable')} /> : (
        <table className="sports-detail-table leaderboard">
          <thead>
            <tr>
              <th>{t('hub.pos')}</th><th>{t('hub.player')}</th>
              {Array.from({ length: rounds }, (_, i) => <th key={i}>{`R${i + 1}`}</th>)}
              <th>{t('hub.total')}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((row, index) => (
              <tr key={row.id || index} className={String(row.position) === '1' ? 'leader' : undefined}>
                <td>{row.position ?? '-'}</td>
                <td className="sports-detail-athlete"><HidingImage className="sports-flag" src={row.awayLogo} />{row.awayName}</td>
                {Array.from({ length: rounds }, (_, i) => <td key={i}>{row.roundScores?.[i] ?? ''}</td>)}
                <td className={`sports-par ${parClass(row.subtitle)}`}>{row.subtitle || 'E'}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <WatchOn event={event} onChannelClick={onChannelClick} />
    </div>
  );
}

/** A tennis tournament's matches, grouped by round or draw in order of first appearance. */
export function TennisLayout({ event, onChannelClick }) {
  const { t } = useTranslation('sports');
  const matches = event.matches ?? [];
  const groups = new Map();
  for (const match of matches) {
    const name = match.groupName || t('hub.matches');
    if (!groups.has(name)) groups.set(name, []);
    groups.get(name).push(match);
  }
  return (
    <div className="sports-detail-content">
      <EventTitleBar event={event} />
      {matches.length === 0 ? <Unavailable text={t('hub.matchesUnavailable')} /> : [...groups].map(([name, list]) => (
        <section key={name} className="sports-detail-section">
          <h4>{name}</h4>
          {list.map((match, index) => (
            <div key={match.id || index} className="sports-detail-tennis-match">
              <span className="sports-detail-athlete"><HidingImage className="sports-flag" src={match.awayLogo} />{match.awayName}</span>
              <span className="sports-muted">{t('hub.vs')}</span>
              <span className="sports-detail-athlete"><HidingImage className="sports-flag" src={match.homeLogo} />{match.homeName}</span>
              {match.roundScores?.length > 0 && <span className="sports-card-sets">{match.roundScores.join(' ')}</span>}
              {match.status === 'live' && <span className="sports-live-badge">{t('statusLive')}</span>}
              {match.subtitle && <span className="sports-muted">{match.subtitle}</span>}
            </div>
          ))}
        </section>
      ))}
      <WatchOn event={event} onChannelClick={onChannelClick} />
    </div>
  );
}
