import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { endpoint } from '../../../platform/endpoints.js';
import { fetchSportsJson } from '../../client/index.js';
import { normalizeSportsEvent } from '../../records/index.js';
import {
  STAGE_FILTERS, WORLD_CUP_LEAGUE, WORLD_CUP_PATHS, bracketColumns, cdnTeamLogo, countdownText, dayLabel, filterMatches,
  groupTables, matchDays, overviewFigures, slugOf, stageLabel, teamsByGroup,
} from './model.js';
import './more.css';
import '../../../kit/select.css';

const SUB_TABS = ['overview', 'bracket', 'standings', 'matches', 'teams'];
const STAGE_FILTER_KEYS = {
  all: 'allStages', group: 'groupStageFilter', knockout: 'knockoutStage', 'round-of-32': 'roundOf32', 'round-of-16': 'roundOf16',
  quarterfinals: 'quarterfinals', semifinals: 'semifinals', final: 'finals',
};

function Flag({ src }) {
  const [failed, setFailed] = useState(false);
  if (!src || failed) return <span className="sm-flag empty" aria-hidden="true" />;
  return <img className="sm-flag" src={src} alt="" loading="lazy" onError={() => setFailed(true)} />;
}

const sideName = (side) => side?.shortName || side?.name || '';

function useStage() {
  const { t } = useTranslation('sports');
  return (slug) => {
    const label = stageLabel(slug);
    return label.key ? t(`more.worldCup.stage.${label.key}`) : label.text;
  };
}

/** A match as a small card, for a hub that hands in no game card of its own. */
function MatchCard({ event: match, onClick }) {
  const { i18n } = useTranslation('sports');
  const stage = useStage();
  const started = match.status !== 'scheduled';
  return (
    <button type="button" className="sm-match-card" onClick={onClick}>
      <span className="sm-muted">{`${stage(slugOf(match))} · ${new Date(match.startTime).toLocaleString(i18n.language, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' })}`}</span>
      {[match.awayTeam, match.homeTeam].map((side, index) => (
        <span key={side?.id || index} className="sm-match-side">
          <Flag src={side?.logo} />
          <span className="sm-match-name">{side?.name}</span>
          {started && <span className="sm-strong">{index === 0 ? match.awayScore : match.homeScore}</span>}
        </span>
      ))}
    </button>
  );
}

/**
 * The 2026 World Cup: overview, bracket, group tables, matches and teams.
 * `onOpenTeam` ({team, league, origin}) opens a team page, `onOpenGame`
 * (match, {variant}) the game's details; `GameCardView` ({event, onClick,
 * onChannelClick, onPlayChannel}) draws a match in the lists.
 */
export default function WorldCupHub({
  onOpenTeam, onOpenGame, onSearchChannels, onPlayChannel, GameCardView = MatchCard, fetchJson = fetchSportsJson, now = Date.now,
  reload = () => window.location.reload(),
}) {
  const { t, i18n } = useTranslation('sports');
  const stage = useStage();
  const [data, setData] = useState(null);
  const [failed, setFailed] = useState(false);
  const [tab, setTab] = useState('overview');
  const [stageFilter, setStageFilter] = useState('all');
  const [dayFilter, setDayFilter] = useState('all');

  useEffect(() => {
    let live = true;
    const site = endpoint('espn_site');
    const cdn = endpoint('espn_cdn');
    Promise.all([
      fetchJson(`${site}${WORLD_CUP_PATHS.scoreboard}`),
      fetchJson(`${site}${WORLD_CUP_PATHS.standings}`),
      fetchJson(`${site}${WORLD_CUP_PATHS.teams}`),
    ]).then(([scoreboard, standings, teams]) => {
      if (!live) return;
      if (!scoreboard || !standings || !teams) throw new Error('missing answer');
      const matches = (Array.isArray(scoreboard.events) ? scoreboard.events : []).map((event) => ({
        ...normalizeSportsEvent(event, WORLD_CUP_LEAGUE),
        seasonSlug: event?.season?.slug,
      }));
      const tables = groupTables(standings, cdn);
      setData({ matches, tables, groups: teamsByGroup(teams, tables), cdn });
    }).catch(() => { if (live) setFailed(true); });
    return () => { live = false; };
  }, [fetchJson]);

  const figures = useMemo(() => (data ? overviewFigures(data.matches) : null), [data]);

  if (failed) {
    return (
      <div className="sm-tab sm-worldcup">
        <div className="sm-empty" role="alert">
          <p>{t('more.worldCup.failed')}</p>
          <button type="button" className="btn-primary" onClick={reload}>{t('more.retry')}</button>
        </div>
      </div>
    );
  }
  if (!data) return <div className="sm-tab sm-worldcup"><p className="sm-empty" aria-busy="true">{t('more.worldCup.loading')}</p></div>;

  const openTeam = (team) => onOpenTeam?.({ team, league: WORLD_CUP_LEAGUE, origin: t('more.worldCup.origin') });
  const openGame = (match) => onOpenGame?.(match, { variant: 'glass' });
  const card = (match) => (
    <GameCardView key={match.id} event={match} onClick={() => openGame(match)} onChannelClick={onSearchChannels} onPlayChannel={onPlayChannel} />
  );

  function overview() {
    const { live, upcoming, finished, next } = figures;
    let status;
    if (live.length > 0) status = <strong className="sm-live-text">{t('more.worldCup.liveNow', { count: live.length })}</strong>;
    else if (next) {
      status = (
        <span>
          {t('more.worldCup.nextCountdown')} <strong>{countdownText(new Date(next.startTime).getTime(), now())}</strong>
          {' · '}{[next.awayTeam?.name, next.homeTeam?.name].join(' vs ')}
        </span>
      );
    } else status = <strong>{t('more.worldCup.completed')}</strong>;
    const when = (match) => {
      const date = new Date(match.startTime);
      return `${date.toLocaleDateString(i18n.language, { month: 'short', day: 'numeric' })} ${t('more.worldCup.at')} ${date.toLocaleTimeString(i18n.language, { hour: 'numeric', minute: '2-digit' })}`;
    };
    return (
      <>
        <section className="sm-banner">
          <h2>{t('more.worldCup.title')}</h2>
          <p className="sm-muted">{t('more.worldCup.hosts')}</p>
          <p className="sm-banner-tag">{t('more.worldCup.tagline')}</p>
          <p className="sm-banner-status">{status}</p>
        </section>
        <div className="sm-figures">
          {[['totalMatches', figures.total], ['completedMatches', figures.completed], ['remaining', figures.remaining]].map(([key, value]) => (
            <div key={key} className="sm-figure"><span className="sm-figure-value">{value}</span><span className="sm-muted">{t(`more.worldCup.${key}`)}</span></div>
          ))}
          <div className="sm-figure">
            <span className="sm-figure-value">{`${figures.progress}%`}</span>
            <span className="sm-muted">{t('more.worldCup.progress')}</span>
            <span className="sm-bar"><span className="sm-bar-fill" style={{ width: `${figures.progress}%` }} /></span>
          </div>
        </div>
        {live.length > 0 && (
          <section>
            <h3 className="sm-section-title"><span className="sm-live-dot" aria-hidden="true" />{t('more.worldCup.liveScores')}</h3>
            <div className="sm-match-grid">{live.map(card)}</div>
          </section>
        )}
        <div className="sm-columns">
          <section className="sm-card">
            <h3 className="sm-card-title">{t('more.worldCup.upcoming')}</h3>
            {upcoming.length === 0 && <p className="sm-muted">{t('more.worldCup.noUpcoming')}</p>}
            {upcoming.slice(0, 5).map((match) => (
              <button key={match.id} type="button" className="sm-result-row" onClick={() => openGame(match)}>
                <span className="sm-muted">{when(match)}</span>
                <span className="sm-result-teams">
                  <Flag src={match.awayTeam?.logo} />{sideName(match.awayTeam)}
                  <span className="sm-muted">vs</span>
                  {sideName(match.homeTeam)}<Flag src={match.homeTeam?.logo} />
                </span>
                {match.channels?.[0]?.name && <span className="sm-muted">{match.channels[0].name}</span>}
              </button>
            ))}
          </section>
          <section className="sm-card">
            <h3 className="sm-card-title">{t('more.worldCup.recent')}</h3>
            {finished.length === 0 && <p className="sm-muted">{t('more.worldCup.noRecent')}</p>}
            {finished.slice(0, 5).map((match) => (
              <button key={match.id} type="button" className="sm-result-row" onClick={() => openGame(match)}>
                <span className="sm-muted">{stage(slugOf(match))}</span>
                <span className="sm-result-teams">
                  <Flag src={match.awayTeam?.logo} />{sideName(match.awayTeam)}
                  <strong>{`${match.awayScore ?? ''}:${match.homeScore ?? ''}`}</strong>
                  {sideName(match.homeTeam)}<Flag src={match.homeTeam?.logo} />
                </span>
                <span className="sm-muted">{t('more.worldCup.fullTime')}</span>
              </button>
            ))}
          </section>
        </div>
      </>
    );
  }

  function bracket() {
    const columns = bracketColumns(data.matches);
    if (columns.length === 0) return <p className="sm-empty">{t('more.worldCup.noBracket')}</p>;
    return (
      <div className="sm-bracket">
        {columns.map((column) => (
          <section key={column.key} className="sm-bracket-column">
            <h3 className="sm-section-title">{t(`more.worldCup.round.${column.key}`)}</h3>
            {column.matches.map((match) => {
              const away = Number(match.awayScore);
              const home = Number(match.homeScore);
              const done = match.status === 'finished';
              const sides = [[match.awayTeam, match.awayScore, done && away > home], [match.homeTeam, match.homeScore, done && home > away]];
              return (
                <button key={match.id} type="button" className="sm-bracket-node" onClick={() => openGame(match)}>
                  <span className="sm-muted">
                    {stage(slugOf(match))}
                    {match.status === 'live' && <span className="sm-live-text">{` ${t('more.worldCup.live')}`}</span>}
                  </span>
                  {sides.map(([side, score, winner], index) => (
                    <span key={side?.id || index} className={`sm-bracket-side${winner ? ' winner' : ''}`}>
                      <Flag src={side?.logo} />
                      <span className="sm-match-name">{sideName(side)}</span>
                      {match.status !== 'scheduled' && <span>{score}</span>}
                    </span>
                  ))}
                </button>
              );
            })}
          </section>
        ))}
      </div>
    );
  }

  function standings() {
    if (data.tables.length === 0) return <p className="sm-empty">{t('more.worldCup.noStandings')}</p>;
    return (
      <div className="sm-group-grid">
        {data.tables.map((table) => (
          <section key={table.name} className="sm-card">
            <h3 className="sm-card-title">{table.name}</h3>
            <table className="sm-table compact">
              <thead>
                <tr>{['#', 'team', 'gp', 'w', 'd', 'l', 'gd', 'pts'].map((key) => <th key={key} className={key === 'team' ? '' : 'num'}>{key === '#' ? '#' : t(`more.worldCup.column.${key}`)}</th>)}</tr>
              </thead>
              <tbody>
                {table.teams.map((row) => (
                  <tr key={row.teamId} className={row.rank <= 2 ? 'advancing' : ''}>
                    <td className="num">{row.rank}</td>
                    <td>
                      <button type="button" className="sm-link-cell" onClick={() => openTeam({ id: row.teamId, name: row.name, logo: row.logo })}>
                        <Flag src={row.logo} /><span>{row.name}</span>
                      </button>
                    </td>
                    <td className="num">{row.gp}</td>
                    <td className="num">{row.w}</td>
                    <td className="num">{row.d}</td>
                    <td className="num">{row.l}</td>
                    <td className="num">{row.gd > 0 ? `+${row.gd}` : row.gd}</td>
                    <td className="num sm-strong">{row.pts}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </section>
        ))}
      </div>
    );
  }

  function matches() {
    const shown = filterMatches(data.matches, stageFilter, dayFilter);
    return (
      <>
        <div className="sm-filters">
          <label className="sm-filter">
            <span>{t('more.worldCup.stageFilter')}</span>
            <select className="kit-select" value={stageFilter} onChange={(event) => setStageFilter(event.target.value)}>
              {STAGE_FILTERS.map((id) => <option key={id} value={id}>{t(`more.worldCup.filter.${STAGE_FILTER_KEYS[id]}`)}</option>)}
            </select>
          </label>
          <label className="sm-filter">
            <span>{t('more.worldCup.dateFilter')}</span>
            <select className="kit-select" value={dayFilter} onChange={(event) => setDayFilter(event.target.value)}>
              <option value="all">{t('more.worldCup.filter.allDates')}</option>
              {matchDays(data.matches).map((day) => <option key={day} value={day}>{dayLabel(day, i18n.language)}</option>)}
            </select>
          </label>
        </div>
        {shown.length === 0 ? <p className="sm-empty">{t('more.worldCup.noMatches')}</p> : <div className="sm-match-grid">{shown.map(card)}</div>}
      </>
    );
  }

  function teams() {
    if (data.groups.length === 0) return <p className="sm-empty">{t('more.worldCup.noTeams')}</p>;
    return data.groups.map((group) => (
      <section key={group.name || '-'} className="sm-card">
        <h3 className="sm-card-title">{group.name || t('more.worldCup.unassigned')}</h3>
        <div className="sm-team-grid">
          {group.teams.map((team) => {
            const logo = team.logos?.[0]?.href ?? cdnTeamLogo(data.cdn, team.id);
            return (
              <button key={team.id} type="button" className="sm-team-button" onClick={() => openTeam({ id: String(team.id), name: team.displayName, logo })}>
                <Flag src={logo} />
                <span className="sm-strong">{team.displayName}</span>
                <span className="sm-muted">{team.abbreviation}</span>
              </button>
            );
          })}
        </div>
      </section>
    ));
  }

  const views = { overview, bracket, standings, matches, teams };
  return (
    <div className="sm-tab sm-worldcup">
      <div className="sm-pills" role="tablist">
        {SUB_TABS.map((id) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} className={`sm-pill${tab === id ? ' active' : ''}`} onClick={() => setTab(id)}>
            {t(`more.worldCup.tab.${id}`)}
          </button>
        ))}
      </div>
      {views[tab]()}
    </div>
  );
}
