// An athlete over the whole page: profile, this season's splits, the season
// history and the game log.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../../../kit/useEscapeKey.js';
import { loadAthleteGameLog, loadAthleteProfile } from '../../records/loaders.js';
import { FallbackImage } from './parts.jsx';
import { openServiceLink } from './serviceLinks.js';

function StatTable({ table }) {
  return (
    <div className="sports-teams-stat-table">
      <h4>{table.category}</h4>
      <div className="sports-teams-table-scroll">
        <table>
          <thead><tr>{table.labels.map((label, i) => <th key={`${label}-${i}`}>{label}</th>)}</tr></thead>
          <tbody>
            {table.rows.map((row, r) => (
              <tr key={`${row.title}-${r}`}>{row.stats.map((value, i) => <td key={i}>{value}</td>)}</tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}

function gameDate(text, language) {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleDateString(language, { month: 'numeric', day: 'numeric' });
}

function GameLog({ log, t, language }) {
  if (!log || log.rows.length === 0) return <p className="sports-teams-empty">{t('player.noGameLog')}</p>;
  return (
    <div className="sports-teams-table-scroll">
      <table className="sports-teams-gamelog">
        <thead>
          <tr>
            <th>{t('player.date')}</th><th>{t('player.opponent')}</th><th>{t('player.result')}</th>
            {log.labels.map((label, i) => <th key={`${label}-${i}`}>{label}</th>)}
          </tr>
        </thead>
        <tbody>
          {log.rows.map((row) => (
            <tr key={row.id}>
              <td>{gameDate(row.gameDate, language)}</td>
              <td className="sports-teams-gamelog-opponent">
                {row.atVs} <FallbackImage src={row.opponentLogo} className="sports-teams-tiny-logo" /> {row.opponentName}
              </td>
              <td><span className={`sports-teams-result result-${String(row.gameResult).toLowerCase()}`}>{row.gameResult} {row.score}</span></td>
              {row.stats.map((value, i) => <td key={i}>{value}</td>)}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export default function PlayerDialog({ athleteId, leagueId = 'nfl', onClose }) {
  const { t, i18n } = useTranslation('sports');
  const [state, setState] = useState({ loading: true, profile: null, log: null });
  const [tab, setTab] = useState('overview');
  useEscapeKey(onClose, { first: true });

  useEffect(() => {
    let live = true;
    setState({ loading: true, profile: null, log: null });
    Promise.all([loadAthleteProfile(athleteId, leagueId), loadAthleteGameLog(athleteId, leagueId)])
      .then(([profile, log]) => { if (live) setState({ loading: false, profile, log }); });
    return () => { live = false; };
  }, [athleteId, leagueId]);

  const { loading, profile, log } = state;
  const bio = profile?.bio;
  const pills = bio ? [
    ['player.height', bio.height], ['player.weight', bio.weight], ['player.age', bio.age],
    ['player.experience', bio.experience], ['player.college', bio.college],
  ].filter(([, value]) => value !== undefined && value !== null && value !== '') : [];

  let body;
  if (loading) body = <p className="sports-teams-loading">{t('player.loading')}</p>;
  else if (!bio) body = <p className="sports-teams-empty">{t('player.unavailable')}</p>;
  else {
    body = (
      <>
        <header className="sports-teams-player-head">
          <FallbackImage
            src={bio.headshot}
            className="sports-teams-player-photo"
            fallback={<span className="sports-teams-player-photo sports-teams-initials">{String(bio.name ?? '?')[0]}</span>}
          />
          <div>
            <h2>{bio.name}</h2>
            <p className="sports-teams-player-line">
              {[bio.jersey ? `#${bio.jersey}` : null, bio.position, bio.teamName].filter(Boolean).map((part, i) => (
                <span key={i}>
                  {i > 0 && ' • '}
                  {part === bio.teamName && <FallbackImage src={bio.teamLogo} className="sports-teams-tiny-logo" />}
                  {part}
                </span>
              ))}
            </p>
            <div className="sports-teams-pills">
              {pills.map(([key, value]) => <span key={key} className="sports-teams-pill">{t(key)}{value}</span>)}
              {bio.injuryStatus && <span className="sports-teams-pill injury">{bio.injuryStatus}</span>}
            </div>
          </div>
        </header>
        <div className="sports-teams-tabs" role="tablist">
          {[['overview', t('player.overview')], ['season', t('player.seasonStats')],
            ['log', t('player.gameLog', { count: log?.rows.length ?? 0 })]].map(([id, label]) => (
            <button key={id} type="button" role="tab" aria-selected={tab === id} className={tab === id ? 'active' : ''} onClick={() => setTab(id)}>
              {label}
            </button>
          ))}
        </div>
        {tab === 'overview' && (
          <div className="sports-teams-player-section">
            {profile.overviewSplits.length > 0
              ? profile.overviewSplits.map((table, i) => <StatTable key={i} table={table} />)
              : <p className="sports-teams-empty">{t('player.noOverview')}</p>}
            {profile.news.length > 0 && (
              <>
                <h4>{t('player.relatedNews')}</h4>
                <div className="sports-teams-news">
                  {profile.news.slice(0, 3).map((item, i) => <NewsCard key={item.id || i} item={item} />)}
                </div>
              </>
            )}
          </div>
        )}
        {tab === 'season' && (
          <div className="sports-teams-player-section">
            {profile.seasonHistory.length > 0
              ? profile.seasonHistory.map((table, i) => <StatTable key={i} table={table} />)
              : <p className="sports-teams-empty">{t('player.noSeason')}</p>}
          </div>
        )}
        {tab === 'log' && <GameLog log={log} t={t} language={i18n.language} />}
      </>
    );
  }

  return (
    <div className="sports-teams-backdrop" role="presentation" onClick={(event) => { if (event.target === event.currentTarget) onClose(); }}>
      <div className="sports-teams-player" role="dialog" aria-modal="true" aria-label={bio?.name ?? t('player.title')}>
        <button type="button" className="dialog-close sports-teams-dialog-close" aria-label={t('teams.close')} onClick={onClose}>×</button>
        {body}
      </div>
    </div>
  );
}

/** A news item that opens its article in the desktop's browser. */
export function NewsCard({ item }) {
  const { i18n } = useTranslation();
  return (
    <button type="button" className="sports-teams-news-card" onClick={() => openServiceLink(item.link)}>
      <FallbackImage src={item.imageUrl} className="sports-teams-news-image" />
      <span className="sports-teams-news-text">
        <strong>{item.headline}</strong>
        {item.description && <span>{item.description}</span>}
        {item.published && <small>{new Date(item.published).toLocaleDateString(i18n.language)}</small>}
      </span>
    </button>
  );
}
