// Browse the enabled leagues by sport; a league shows its teams by division,
// its games by date and its standings. Teams open the team page and games
// the game detail view in place of the tab.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { allLeagues } from '../../client/leagues.js';
import { loadLeagueLogos } from '../../client/images.js';
import { loadLeagueTeams } from '../../client/teams.js';
import { formatGameTime, liveStatusText } from '../../records/events.js';
import {
  groupStandingsByDivision, loadDriverStandings, loadGolfRankings, loadStandings, loadTennisRankings,
} from '../../records/loaders.js';
import { loadScoreboardForDay } from '../../live/scoreboards.js';
import { useSportsSettingsStore } from '../../settings/store.js';
import { useSportsFavoritesStore } from '../../favorites/store.js';
import { useUIStore } from '../../../uiState/uiStore.js';
import DatePicker from './DatePicker.jsx';
import { GameDetailModal } from './gameParts.js';
import TeamPage from './TeamPage.jsx';
import { FallbackImage, StarButton, TeamMark, teamColourStyle } from './parts.jsx';
import {
  INDIVIDUAL_LEAGUES, filterTeams, gamesOfDay, groupTeamsByDivision, isPreseason, railAnchor, sportsOf, startOfDay,
} from './leagueModel.js';

const SPORT_ICONS = {
  football: '🏈', basketball: '🏀', baseball: '⚾', hockey: '🏒', soccer: '⚽', mma: '🥊', golf: '⛳', tennis: '🎾',
  racing: '🏎️', rugby: '🏉', 'rugby-league': '🏉', 'australian-football': '🏉',
};
const sportIcon = (sport) => SPORT_ICONS[sport] ?? '🏆';
const GOLF = new Set(['pga', 'lpga']);
const TENNIS = new Set(['atp', 'wta']);

function useSportName() {
  const { t } = useTranslation('sports');
  return (sport) => t(`leagues.sports.${sport}`, { defaultValue: sport ? `${sport[0].toUpperCase()}${sport.slice(1)}` : '' });
}

function LeagueIcon({ league, logos }) {
  return (
    <FallbackImage
      src={logos[league.id]}
      className="sports-teams-league-logo"
      fallback={<span className={`sports-teams-league-logo sports-teams-sport-icon sport-${league.sport}`} aria-hidden="true">{sportIcon(league.sport)}</span>}
    />
  );
}

function LeaguePicker({ leagues, logos, onOpen }) {
  const { t } = useTranslation('sports');
  const sportName = useSportName();
  const sports = sportsOf(leagues);
  const [chosen, setChosen] = useState(null);
  const sport = chosen && sports.includes(chosen) ? chosen : (leagues[0]?.sport ?? 'football');
  const shown = leagues.filter((league) => league.sport === sport);
  return (
    <div className="sports-teams-picker">
      <nav className="sports-teams-sport-rail">
        {sports.map((item) => (
          <button key={item} type="button" data-key={item} className={item === sport ? 'active' : ''} aria-pressed={item === sport} onClick={() => setChosen(item)}>
            <span className={`sports-teams-sport-icon sport-${item}`} aria-hidden="true">{sportIcon(item)}</span>
            <span>{sportName(item)}</span>
            <small className="sports-teams-muted">{leagues.filter((league) => league.sport === item).length}</small>
          </button>
        ))}
      </nav>
      <div className="sports-teams-picker-body">
        <header className={`sports-teams-sport-banner sport-${sport}`}>
          <span className="sports-teams-sport-icon" aria-hidden="true">{sportIcon(sport)}</span>
          <div>
            <h2>{sportName(sport)}</h2>
            <p>{t('leagues.bannerText')}</p>
          </div>
          <span className="sports-teams-badge">{t('leagues.leagueCount', { count: shown.length })}</span>
        </header>
        <div className="sports-teams-league-grid">
          {shown.map((league) => (
            <button key={league.id} type="button" data-key={league.id} className="sports-teams-league-card" onClick={() => onOpen(league)}>
              <LeagueIcon league={league} logos={logos} />
              <strong>{league.name}</strong>
              <small className="sports-teams-muted">{league.country ?? sportName(league.sport)}</small>
              <span className="sports-teams-explore">{t('leagues.explore')}</span>
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}

function TeamsView({ league, teams, onOpenTeam }) {
  const { t } = useTranslation('sports');
  const [search, setSearch] = useState('');
  const [layout, setLayout] = useState('columns');
  const favorites = useSportsFavoritesStore((s) => s.favorites);
  const isFavorite = useSportsFavoritesStore((s) => s.isFavorite);
  const addFavorite = useSportsFavoritesStore((s) => s.addFavorite);
  const removeFavorite = useSportsFavoritesStore((s) => s.removeFavorite);
  const filtered = filterTeams(teams, search);
  const groups = useMemo(() => groupTeamsByDivision(league.id, filtered), [league.id, filtered]);
  const star = (team) => {
    const active = favorites && isFavorite(team.id, league.id);
    return (
      <StarButton
        active={active}
        addTitle={t('leagues.addFavorite')}
        removeTitle={t('leagues.removeFavorite')}
        onToggle={() => (active ? removeFavorite(team.id, league.id) : addFavorite({
          id: team.id, name: team.name, shortName: team.shortName, location: team.location, abbreviation: team.abbreviation,
          color: team.color, alternateColor: team.alternateColor, logo: team.logo, leagueId: league.id,
        }))}
      />
    );
  };
  const card = (team, extra) => (
    <div
      key={team.id}
      role="button"
      tabIndex={0}
      data-id={team.id}
      className={`sports-teams-team sports-teams-team-${layout}`}
      style={teamColourStyle(team)}
      onClick={() => onOpenTeam(team)}
      onKeyDown={(e) => { if (e.key === 'Enter') onOpenTeam(team); }}
    >
      {extra}
      <TeamMark team={team} />
      <span className="sports-teams-team-text">
        <strong>{team.name}</strong>
        {layout === 'stacked' && <small className="sports-teams-muted">{[team.location, team.standingSummary].filter(Boolean).join(' · ')}</small>}
        {layout === 'columns' && <small className="sports-teams-muted">{team.shortName}</small>}
        {layout === 'grid' && <small className="sports-teams-muted">{team.standingSummary || team.shortName}</small>}
      </span>
      {star(team)}
    </div>
  );
  return (
    <div className="sports-teams-teams-view">
      <div className="sports-teams-toolbar">
        <span className="sports-teams-search">
          <input className="dialog-field" type="search" value={search} placeholder={t('leagues.searchTeams')} onChange={(e) => setSearch(e.target.value)} />
          {search && <button type="button" aria-label={t('leagues.clearSearch')} onClick={() => setSearch('')}>×</button>}
        </span>
        <span className="sports-teams-badge">{t('leagues.teamCount', { count: filtered.length })}</span>
        <div className="sports-teams-toggle">
          {[['stacked', 'layoutList', 'layoutListHint'], ['columns', 'layoutColumns', 'layoutColumnsHint'], ['grid', 'layoutGrid', 'layoutGridHint']].map(([id, label, hint]) => (
            <button key={id} type="button" title={t(`leagues.${hint}`)} aria-pressed={layout === id} className={layout === id ? 'active' : ''} onClick={() => setLayout(id)}>
              {t(`leagues.${label}`)}
            </button>
          ))}
        </div>
      </div>
      <div className={`sports-teams-divisions layout-${layout}`}>
        {groups.map((group) => (
          <section key={group.name} className="sports-teams-division">
            <h4>
              {group.name}
              {layout === 'columns' && <span className="sports-teams-muted"> {group.teams.length}</span>}
            </h4>
            <div className="sports-teams-division-teams">
              {group.teams.map((team, i) => card(team, layout === 'columns' ? <span className="sports-teams-rank">{i + 1}</span> : null))}
            </div>
          </section>
        ))}
      </div>
    </div>
  );
}

function LeagueGameCard({ event, individual, clockFormat, onOpen, onNetworkAction }) {
  const { t } = useTranslation('sports');
  const network = event.channels?.[0]?.name;
  const open = () => onOpen(event);
  if (individual) {
    return (
      <div role="button" tabIndex={0} data-id={event.id} className="sports-teams-league-game" onClick={open} onKeyDown={(e) => { if (e.key === 'Enter') open(); }}>
        <strong>{event.title}</strong>
        {event.venue && <span className="sports-teams-muted">{event.venue}</span>}
        <span>{formatGameTime(event.startTime, clockFormat)}</span>
        {network && <span className="sports-teams-muted">{network}</span>}
      </div>
    );
  }
  const finished = event.status === 'finished';
  const winner = finished && typeof event.homeScore === 'number' && typeof event.awayScore === 'number' && event.homeScore !== event.awayScore
    ? (event.homeScore > event.awayScore ? 'home' : 'away') : null;
  const side = (team, score, which) => (
    <span className={`sports-teams-game-side ${which}${winner === which ? ' winner' : ''}`}>
      <TeamMark team={{ ...team, abbreviation: String(team?.shortName || team?.name || '').slice(0, 3) }} className="sports-teams-tiny-logo" />
      <strong>{String(team?.shortName || String(team?.name ?? '').slice(0, 3)).toUpperCase()}</strong>
      <small className="sports-teams-muted">{team?.record || '0-0'}</small>
      <span className="sports-teams-game-score">{score ?? 0}</span>
    </span>
  );
  return (
    <div role="button" tabIndex={0} data-id={event.id} className="sports-teams-league-game" onClick={open} onKeyDown={(e) => { if (e.key === 'Enter') open(); }}>
      {side(event.awayTeam, event.awayScore, 'away')}
      <span className="sports-teams-game-middle">
        {event.status === 'live'
          ? <span className="sports-teams-live-pill">{liveStatusText(event) || t('statusLive')}</span>
          : <span className="sports-teams-muted">{t('teams.vs')}</span>}
      </span>
      {side(event.homeTeam, event.homeScore, 'home')}
      <span className="sports-teams-game-when">
        <span>{formatGameTime(event.startTime, clockFormat)}</span>
        {network ? (
          <button type="button" className="sports-teams-network" title={t('leagues.searchNetwork', { network })} onClick={(e) => { e.stopPropagation(); onNetworkAction?.(network); }}>
            {network}
          </button>
        ) : <span className="sports-teams-muted">{t('leagues.tbd')}</span>}
      </span>
    </div>
  );
}

function StandingsTable({ teams, onOpenTeam }) {
  const { t } = useTranslation('sports');
  return (
    <table className="sports-teams-standings">
      <thead>
        <tr><th>#</th><th>{t('leagues.team')}</th><th>{t('leagues.wins')}</th><th>{t('leagues.losses')}</th><th>{t('leagues.pct')}</th></tr>
      </thead>
      <tbody>
        {teams.map((row, i) => (
          <tr key={row.id || i} className={i === 0 || row.rank === 1 ? 'leader' : ''}>
            <td>{row.rank || i + 1}</td>
            <td>
              <button type="button" className="sports-teams-standings-team" onClick={() => onOpenTeam(row)}>
                <FallbackImage src={row.logo} className="sports-teams-tiny-logo" />
                {row.name}
              </button>
            </td>
            <td>{row.wins}</td>
            <td>{row.losses}</td>
            <td>{row.winPercent}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function StandingsView({ league, groups, flat, onOpenTeam }) {
  const { t } = useTranslation('sports');
  const [mode, setMode] = useState('division');
  const open = (row) => onOpenTeam({ id: row.id, name: row.name, shortName: row.shortName, logo: row.logo, leagueId: league.id });
  if (groups.length === 0 && flat.length === 0) return <p className="sports-teams-empty">{t('leagues.noStandings')}</p>;
  const shown = mode === 'division' ? groupStandingsByDivision(league.id, groups) : groups;
  return (
    <div className="sports-teams-standings-view">
      <div className="sports-teams-section-head">
        <h3>{t('leagues.standings')}</h3>
        {groups.length > 0 && (
          <div className="sports-teams-toggle">
            <button type="button" aria-pressed={mode === 'division'} className={mode === 'division' ? 'active' : ''} onClick={() => setMode('division')}>{t('leagues.byDivision')}</button>
            <button type="button" aria-pressed={mode === 'conference'} className={mode === 'conference' ? 'active' : ''} onClick={() => setMode('conference')}>{t('leagues.byConference')}</button>
          </div>
        )}
      </div>
      {isPreseason(groups) && <p className="sports-teams-banner-note">{t('leagues.preseason')}</p>}
      {groups.length > 0
        ? shown.map((group) => (
          <section key={group.name} className="sports-teams-standings-group">
            <h4>{group.name}</h4>
            <StandingsTable teams={group.teams} onOpenTeam={open} />
          </section>
        ))
        : <StandingsTable teams={flat.map((row, i) => ({ ...row, rank: i + 1 }))} onOpenTeam={open} />}
    </div>
  );
}

function RankingsView({ league, rows }) {
  const { t } = useTranslation('sports');
  if (rows.length === 0) return <p className="sports-teams-empty">{t('leagues.noStandings')}</p>;
  const racing = !GOLF.has(league.id) && !TENNIS.has(league.id);
  return (
    <table className="sports-teams-standings">
      <thead>
        <tr><th>#</th><th>{t('leagues.name')}</th><th>{t('leagues.points')}</th>{racing && <th>{t('leagues.raceWins')}</th>}</tr>
      </thead>
      <tbody>
        {rows.map((row, i) => {
          const person = row.athlete ?? row.driver ?? {};
          return (
            <tr key={person.id || i} className={i === 0 ? 'leader' : ''}>
              <td>{row.rank ?? i + 1}</td>
              <td><FallbackImage src={person.flag} className="sports-teams-tiny-logo" /> {person.name}</td>
              <td>{row.points ?? row.totalPoints}</td>
              {racing && <td>{row.wins}</td>}
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

const EMPTY_LEAGUE = { teams: [], events: null, standings: null, rankings: null, loading: false };

function LeagueView({ league, logos, onBack, onOpenTeam, onOpenGame, onNetworkAction, today }) {
  const { t } = useTranslation('sports');
  const sportName = useSportName();
  const clockFormat = useUIStore((s) => s.epgClockFormat);
  const individual = INDIVIDUAL_LEAGUES.has(league.id);
  const [view, setView] = useState(individual ? 'schedule' : 'teams');
  const [data, setData] = useState({ ...EMPTY_LEAGUE, loading: true });
  const [day, setDay] = useState(null);
  const [anchor, setAnchor] = useState(today);
  const selected = day ?? today;

  useEffect(() => {
    let live = true;
    setData({ ...EMPTY_LEAGUE, loading: true });
    const load = individual
      ? loadScoreboardForDay(league.id).then((events) => ({ events: events ?? [] }))
      : loadLeagueTeams(league.id).then((teams) => ({ teams: teams ?? [] }));
    load.catch(() => (individual ? { events: [] } : { teams: [] })).then((loaded) => {
      if (live) setData((prev) => ({ ...prev, ...loaded, loading: false }));
    });
    return () => { live = false; };
  }, [league.id, individual]);

  const loadDay = (date) => {
    setData((prev) => ({ ...prev, loading: true }));
    loadScoreboardForDay(league.id, date).catch(() => []).then((events) => {
      setData((prev) => ({ ...prev, events: events ?? [], loading: false }));
    });
  };

  const openView = (next) => {
    setView(next);
    if (next === 'schedule' && data.events === null) loadDay(day ?? undefined);
    if (next === 'standings' && data.standings === null && data.rankings === null) {
      setData((prev) => ({ ...prev, loading: true }));
      let load;
      if (!individual) load = loadStandings(league.id).then((standings) => ({ standings }));
      else if (GOLF.has(league.id)) load = loadGolfRankings(league.id).then((rankings) => ({ rankings }));
      else if (TENNIS.has(league.id)) load = loadTennisRankings(league.id).then((rankings) => ({ rankings }));
      else load = loadDriverStandings(league.id).then((rankings) => ({ rankings }));
      load.catch(() => (individual ? { rankings: [] } : { standings: [] }))
        .then((loaded) => setData((prev) => ({ ...prev, ...loaded, loading: false })));
    }
  };

  const selectDay = (date, moveAnchor = false) => {
    const chosen = startOfDay(date);
    setDay(chosen);
    setAnchor((current) => (moveAnchor ? chosen : railAnchor(current, chosen)));
    loadDay(chosen);
  };

  const views = [
    ...(individual ? [] : [['teams', t('leagues.teams')]]),
    ['schedule', individual ? t('leagues.schedule') : t('leagues.games')],
    ...(league.id === 'ufc' ? [] : [['standings', individual ? t('leagues.rankings') : t('leagues.standings')]]),
  ];
  const events = data.events ?? [];
  const shownGames = individual ? events : gamesOfDay(events, selected);
  const standings = data.standings ?? [];

  return (
    <div className="sports-teams-league">
      <header className="sports-teams-league-head">
        <button type="button" className="sports-teams-back" onClick={onBack}>← {t('leagues.back')}</button>
        <LeagueIcon league={league} logos={logos} />
        <div>
          <h2>{league.name}</h2>
          <small className="sports-teams-muted">{league.country ?? sportName(league.sport)}</small>
        </div>
        <div className="sports-teams-tabs" role="tablist">
          {views.map(([id, label]) => (
            <button key={id} type="button" role="tab" aria-selected={view === id} className={view === id ? 'active' : ''} onClick={() => openView(id)}>{label}</button>
          ))}
        </div>
      </header>
      {view === 'schedule' && !individual && (
        <DatePicker selected={selected} anchor={anchor} leagueName={league.name} onSelect={selectDay} today={today} />
      )}
      {data.loading ? <p className="sports-teams-loading">{t('leagues.loading')}</p> : (
        <>
          {view === 'teams' && <TeamsView league={league} teams={data.teams} onOpenTeam={onOpenTeam} />}
          {view === 'schedule' && (shownGames.length > 0 ? (
            <div className="sports-teams-league-games">
              {shownGames.map((event) => (
                <LeagueGameCard key={event.id} event={event} individual={individual} clockFormat={clockFormat} onOpen={onOpenGame} onNetworkAction={onNetworkAction} />
              ))}
            </div>
          ) : <p className="sports-teams-empty">{t('leagues.noGames')}</p>)}
          {view === 'standings' && !individual && (
            <StandingsView league={league} groups={standings} flat={standings.flatMap((group) => group.teams)} onOpenTeam={onOpenTeam} />
          )}
          {view === 'standings' && individual && <RankingsView league={league} rows={data.rankings ?? []} />}
        </>
      )}
    </div>
  );
}

export default function LeaguesTab({ onSearchChannels: onNetworkAction, now = Date.now }) {
  const { t } = useTranslation('sports');
  const loaded = useSportsSettingsStore((s) => s.loaded);
  const enabled = useSportsSettingsStore((s) => s.enabledLeagues);
  const leagues = useMemo(() => {
    const all = allLeagues();
    return loaded ? all.filter((league) => enabled.includes(league.id)) : all;
  }, [loaded, enabled]);
  const [logos, setLogos] = useState({});
  const [league, setLeague] = useState(null);
  const [team, setTeam] = useState(null);
  const [game, setGame] = useState(null);
  const today = startOfDay(new Date(now()));

  const keys = leagues.map((item) => item.id).join(',');
  useEffect(() => {
    let live = true;
    if (keys) loadLeagueLogos(keys.split(',')).catch(() => ({})).then((found) => { if (live) setLogos(found ?? {}); });
    return () => { live = false; };
  }, [keys]);

  if (team) {
    return (
      <TeamPage
        team={team}
        originLabel={t('teams.leaguesOrigin')}
        onClose={() => setTeam(null)}
        onOriginRoot={() => { setTeam(null); setLeague(null); }}
        onSearchChannels={onNetworkAction}
      />
    );
  }
  return (
    <div className="sports-teams-leagues sports-surface-leagues">
      {league ? (
        <LeagueView
          key={league.id}
          league={league}
          logos={logos}
          today={today}
          onBack={() => setLeague(null)}
          onOpenTeam={(picked) => setTeam({ ...picked, leagueId: league.id })}
          onOpenGame={setGame}
          onNetworkAction={onNetworkAction}
        />
      ) : <LeaguePicker leagues={leagues} logos={logos} onOpen={setLeague} />}
      {game && <GameDetailModal event={game} onClose={() => setGame(null)} onChannelClick={onNetworkAction} />}
    </div>
  );
}
