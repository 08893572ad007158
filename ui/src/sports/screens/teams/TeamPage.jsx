// One team: its banner, next game and the tabs Schedule, Roster, Depth Chart,
// Injuries, Leaders and News. A game opens the game detail view in its place;
// a player opens the player dialog.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useUIStore } from '../../../uiState/uiStore.js';
import { formatGameDay, formatGameTime } from '../../records/events.js';
import {
  loadDepthCharts, loadInjuries, loadTeamDetails, loadTeamLeaders, loadTeamNews, loadTeamSchedule,
} from '../../records/loaders.js';
import { useSportsFavoritesStore } from '../../favorites/store.js';
import { GameDetailModal } from './gameParts.js';
import PlayerDialog, { NewsCard } from './PlayerDialog.jsx';
import TeamSchedule from './TeamSchedule.jsx';
import { FallbackImage, Headshot, StarButton, teamColourStyle } from './parts.jsx';
import {
  DEPTH_CHART_LEAGUES, injuryClass, leagueDisplayName, pageLeagueOf, rosterGroups, sideOf,
} from './teamModel.js';

const EXTRA_LOADERS = { depth: loadDepthCharts, injuries: loadInjuries, leaders: loadTeamLeaders, news: loadTeamNews };

function PlayerLine({ athlete, onOpen }) {
  return (
    <button type="button" className="sports-teams-player-row" data-id={athlete.id} onClick={() => onOpen(athlete.id)}>
      <Headshot src={athlete.headshot} name={athlete.name} />
      <span className="sports-teams-player-name">
        {athlete.name}{athlete.jersey ? ` #${athlete.jersey}` : ''}
      </span>
      {athlete.position && <span className="sports-teams-muted">{athlete.position}</span>}
    </button>
  );
}

function Roster({ athletes, onOpenPlayer }) {
  const { t } = useTranslation('sports');
  const [filter, setFilter] = useState(null);
  const { athletes: unique, groups, positions } = rosterGroups(athletes, t('teams.otherPosition'));
  const shown = filter ? groups.filter((group) => group.position === filter) : groups;
  return (
    <div>
      <div className="sports-teams-filters">
        <button type="button" className={filter === null ? 'active' : ''} onClick={() => setFilter(null)}>
          {t('teams.allCount', { count: unique.length })}
        </button>
        {positions.map((position) => (
          <button key={position} type="button" className={filter === position ? 'active' : ''} onClick={() => setFilter(position)}>{position}</button>
        ))}
      </div>
      {shown.map((group) => (
        <section key={group.position}>
          <h4>{group.position}</h4>
          <div className="sports-teams-player-grid">
            {group.athletes.map((athlete) => <PlayerLine key={athlete.id} athlete={athlete} onOpen={onOpenPlayer} />)}
          </div>
        </section>
      ))}
    </div>
  );
}

function DepthChart({ units, roster, onOpenPlayer }) {
  const { t } = useTranslation('sports');
  const [unit, setUnit] = useState(null);
  if (units.length === 0) return <p className="sports-teams-empty">{t('teams.noDepthChart')}</p>;
  const headshots = new Map(roster.map((athlete) => [athlete.id, athlete.headshot]));
  const shown = unit === null ? units : units.filter((u) => u.id === unit);
  return (
    <div>
      {units.length > 1 && (
        <div className="sports-teams-filters">
          <button type="button" className={unit === null ? 'active' : ''} onClick={() => setUnit(null)}>{t('teams.allUnits')}</button>
          {units.map((u) => (
            <button key={u.id} type="button" className={unit === u.id ? 'active' : ''} onClick={() => setUnit(u.id)}>{u.name}</button>
          ))}
        </div>
      )}
      {shown.map((u) => (
        <section key={u.id}>
          <h4>{u.name}</h4>
          <div className="sports-teams-depth">
            {u.positions.map((position) => (
              <div key={position.name} className="sports-teams-depth-position">
                <h5>{position.displayName}</h5>
                {position.athletes.map((athlete, i) => (
                  <button key={`${athlete.id}-${i}`} type="button" className={`sports-teams-player-row${i === 0 ? ' starter' : ''}`} onClick={() => onOpenPlayer(athlete.id)}>
                    <span className="sports-teams-rank">{i + 1}</span>
                    <Headshot src={athlete.headshot ?? headshots.get(athlete.id)} name={athlete.name} />
                    <span className="sports-teams-player-name">{athlete.name}</span>
                    {athlete.jersey && <span className="sports-teams-muted">#{athlete.jersey}</span>}
                  </button>
                ))}
              </div>
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}

function Injuries({ injuries, onOpenPlayer }) {
  return (
    <div className="sports-teams-player-grid">
      {injuries.map((injury) => (
        <button key={injury.id} type="button" className="sports-teams-injury" onClick={() => onOpenPlayer(injury.athleteId)}>
          <Headshot src={injury.headshot} name={injury.athleteName} />
          <span className="sports-teams-player-name">
            {injury.athleteName}{injury.jersey ? ` #${injury.jersey}` : ''}
            {injury.position && <small className="sports-teams-muted"> {injury.position}</small>}
          </span>
          <span className={`sports-teams-injury-badge ${injuryClass(injury.status)}`}>{injury.status}</span>
          {(injury.comment || injury.shortComment) && <span className="sports-teams-injury-note">{injury.comment || injury.shortComment}</span>}
        </button>
      ))}
    </div>
  );
}

function LeaderCard({ category, onOpenPlayer }) {
  const { t } = useTranslation('sports');
  const [all, setAll] = useState(false);
  const shown = all ? category.leaders : category.leaders.slice(0, 5);
  return (
    <div className="sports-teams-leader-card">
      <h4>{category.displayName}</h4>
      {shown.map((leader, i) => (
        <button key={`${leader.athleteId}-${i}`} type="button" className="sports-teams-player-row" onClick={() => onOpenPlayer(leader.athleteId)}>
          <span className="sports-teams-rank">{i + 1}</span>
          <Headshot src={leader.headshot} name={leader.name} />
          <span className="sports-teams-player-name">{leader.name}{leader.jersey ? ` #${leader.jersey}` : ''}</span>
          <strong>{leader.valueDisplay}</strong>
        </button>
      ))}
      {category.leaders.length > 5 && (
        <button type="button" className="sports-teams-link-button" onClick={() => setAll(!all)}>
          {all ? t('teams.showTop5') : t('teams.showAll', { count: category.leaders.length })}
        </button>
      )}
    </div>
  );
}

function Breadcrumbs({ items }) {
  return (
    <nav className="sports-teams-breadcrumbs">
      {items.map((item, i) => (
        <span key={i} className="sports-teams-crumb">
          {i > 0 && <span className="sports-teams-chevron" aria-hidden="true">›</span>}
          {item.onClick
            ? <button type="button" onClick={item.onClick}>{i === 0 && <span aria-hidden="true">← </span>}{item.label}</button>
            : <span aria-current="page">{item.label}</span>}
        </span>
      ))}
    </nav>
  );
}

export default function TeamPage({
  team, onClose, onSearchChannels: onNetworkAction, breadcrumbs, originLabel, onOriginRoot,
}) {
  const { t } = useTranslation('sports');
  const clockFormat = useUIStore((s) => s.epgClockFormat);
  const league = pageLeagueOf(team);
  const [header, setHeader] = useState({ loading: true, details: null, schedule: { upcoming: [], past: [] } });
  const [extra, setExtra] = useState({ depth: [], injuries: [], leaders: [], news: [] });
  const [loadingTab, setLoadingTab] = useState(null);
  const [tab, setTab] = useState('schedule');
  const [game, setGame] = useState(null);
  const [player, setPlayer] = useState(null);
  const favourite = useSportsFavoritesStore((s) => (league ? s.isFavorite(team.id, league) : false));
  const addFavorite = useSportsFavoritesStore((s) => s.addFavorite);
  const removeFavorite = useSportsFavoritesStore((s) => s.removeFavorite);
  const hasDepth = DEPTH_CHART_LEAGUES.has(league);
  const shownTab = tab === 'depth' && !hasDepth ? 'schedule' : tab;

  useEffect(() => {
    if (!league) return undefined;
    let live = true;
    setHeader({ loading: true, details: null, schedule: { upcoming: [], past: [] } });
    setExtra({ depth: [], injuries: [], leaders: [], news: [] });
    Promise.all([
      loadTeamDetails(team.id, league, true).catch(() => null),
      loadTeamSchedule(team.id, league).catch(() => ({ upcoming: [], past: [] })),
    ]).then(([details, schedule]) => {
      if (live) setHeader({ loading: false, details, schedule });
    });
    return () => { live = false; };
  }, [team.id, league]);

  useEffect(() => {
    const load = EXTRA_LOADERS[shownTab];
    if (!league || !load || extra[shownTab].length > 0) return undefined;
    let live = true;
    setLoadingTab(shownTab);
    load(team.id, league).catch(() => []).then((list) => {
      if (!live) return;
      setLoadingTab(null);
      if (list.length > 0) setExtra((prev) => ({ ...prev, [shownTab]: list }));
    });
    return () => { live = false; };
    // Each extra tab loads once while its list is empty: the list is not a trigger.
  }, [shownTab, team.id, league]);

  if (!league) {
    return (
      <div className="sports-teams-page sports-teams-message">
        <p>{t('teams.noLeague')}</p>
        <button type="button" className="sports-teams-primary" onClick={onClose}>{t('teams.close')}</button>
      </div>
    );
  }

  const { details, schedule } = header;
  const name = details?.name ?? team.name;
  const crumbs = breadcrumbs ?? [
    { label: originLabel ?? t('teams.leaguesOrigin'), onClick: onOriginRoot ?? onClose },
    { label: leagueDisplayName(league), onClick: onClose },
    { label: name },
  ];
  const next = schedule.upcoming[0];
  const record = details?.record;
  const roster = details?.athletes ?? [];
  const countOf = (list) => (list.length > 0 ? ` (${list.length})` : '');
  const tabs = [
    ['schedule', t('teams.scheduleTab', { count: schedule.upcoming.length + schedule.past.length })],
    ['roster', t('teams.rosterTab', { count: roster.length })],
    ...(hasDepth ? [['depth', t('teams.depthTab')]] : []),
    ['injuries', `${t('teams.injuriesTab')}${countOf(extra.injuries)}`],
    ['leaders', t('teams.leadersTab')],
    ['news', `${t('teams.newsTab')}${countOf(extra.news)}`],
  ];
  const toggleFavourite = () => {
    if (favourite) removeFavorite(team.id, league);
    else addFavorite({ ...team, ...(details ?? {}), id: team.id, name, leagueId: league });
  };

  return (
    <div className="sports-teams-page" style={teamColourStyle(details ?? team)}>
      <Breadcrumbs items={crumbs} />
      <header className="sports-teams-banner">
        <FallbackImage src={details?.logo ?? team.logo} className="sports-teams-banner-logo" />
        <div className="sports-teams-banner-text">
          {details?.location && <span className="sports-teams-banner-location">{details.location}</span>}
          <h2>{name}</h2>
          {details?.standingSummary && <span>{details.standingSummary}</span>}
        </div>
        <StarButton
          className="sports-teams-banner-star"
          active={favourite}
          onToggle={toggleFavourite}
          addTitle={t('teams.addToFavorites')}
          removeTitle={t('teams.removeFromFavorites')}
        />
      </header>
      {header.loading ? <p className="sports-teams-loading">{t('teams.loadingTeam')}</p> : (
        <>
          {record && (
            <div className="sports-teams-records">
              {[['overall', record.overall], ['home', record.home], ['away', record.away]]
                .filter(([id, value]) => id === 'overall' || value)
                .map(([id, value]) => (
                  <div key={id} className="sports-teams-record-card">
                    <small>{t(`teams.record.${id}`)}</small>
                    <strong>{value}</strong>
                  </div>
                ))}
            </div>
          )}
          {next && (
            <button type="button" className="sports-teams-next" onClick={() => setGame(next)}>
              <small>{t('teams.nextGame')}</small>
              <strong>
                {sideOf(next, team.id).isHome ? `${t('teams.vs')} ${next.awayTeam?.name}` : `@ ${next.homeTeam?.name}`}
              </strong>
              <span>{`${formatGameDay(next.startTime)}${t('teams.at')}${formatGameTime(next.startTime, clockFormat)}`}</span>
            </button>
          )}
          <div className="sports-teams-tabs" role="tablist">
            {tabs.map(([id, label]) => (
              <button key={id} type="button" role="tab" aria-selected={shownTab === id} className={shownTab === id ? 'active' : ''} onClick={() => setTab(id)}>
                {label}
              </button>
            ))}
          </div>
          <div className="sports-teams-tab-body">
            {loadingTab === shownTab && <p className="sports-teams-loading">{t('teams.loadingInfo')}</p>}
            {shownTab === 'schedule' && (
              <TeamSchedule schedule={schedule} teamId={team.id} clockFormat={clockFormat} onOpenGame={setGame} onNetwork={onNetworkAction} />
            )}
            {shownTab === 'roster' && <Roster athletes={roster} onOpenPlayer={setPlayer} />}
            {shownTab === 'depth' && loadingTab !== 'depth' && <DepthChart units={extra.depth} roster={roster} onOpenPlayer={setPlayer} />}
            {shownTab === 'injuries' && <Injuries injuries={extra.injuries} onOpenPlayer={setPlayer} />}
            {shownTab === 'leaders' && (
              <div className="sports-teams-leaders">
                {extra.leaders.map((category) => <LeaderCard key={category.name ?? category.displayName} category={category} onOpenPlayer={setPlayer} />)}
              </div>
            )}
            {shownTab === 'news' && (
              <div className="sports-teams-news">
                {extra.news.map((item, i) => <NewsCard key={item.id || i} item={item} />)}
              </div>
            )}
          </div>
        </>
      )}
      {game && <GameDetailModal event={game} onClose={() => setGame(null)} onChannelClick={onNetworkAction} />}
      {player && <PlayerDialog athleteId={player} leagueId={league} onClose={() => setPlayer(null)} />}
    </div>
  );
}
