// The user's favourite teams as scoreboard cards with their live score or
// next game, today's games of those teams, stream search for each, drag
// ordering and pinning, and the league repair prompt.
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { DndContext, closestCenter } from '@dnd-kit/core';
import { SortableContext, rectSortingStrategy, useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useRowSensors } from '../../../kit/SortableRow.jsx';
import { db, normalizeRow } from '../../../library/index.js';
import { useUIStore } from '../../../uiState/uiStore.js';
import { formatGameDay, formatGameTime, liveStatusText } from '../../records/events.js';
import { useLiveScores } from '../../live/useLiveScores.js';
import { useSportsSettingsStore } from '../../settings/store.js';
import { useFavoritesRepairPrompt, useSportsFavoritesStore } from '../../favorites/store.js';
import { useLinksOfTeam, useTeamChannelLinksStore } from '../../links/linkStore.js';
import { gameSearchLabel, gameSearchQueries } from '../../streams/gameQueries.js';
import { findGameStreams } from '../../streams/gameStreams.js';
import { GameDetailModal, LinkedChannelPlayButton } from './gameParts.js';
import RepairDialog from './RepairDialog.jsx';
import TeamPage from './TeamPage.jsx';
import { FallbackImage, teamColourStyle } from './parts.jsx';
import {
  STREAM_LIMIT, displayOrder, favoriteEvents, favoriteKey, favoriteLeague, initialDetails, moveCard, refreshDetails,
  todayGames,
} from './favoritesModel.js';

const sideName = (team) => team?.shortName || team?.name || '';

async function channelOf(streamId) {
  const rows = await db.query('SELECT * FROM channels WHERE stream_id = ? LIMIT 1', [String(streamId)]);
  return rows[0] ? normalizeRow(rows[0]) : null;
}

/** Plays a team link's channel, or hands its name to the guide search when it cannot. */
function playLink(link, onPlayChannel, onNetworkAction) {
  if (!onPlayChannel) {
    onNetworkAction?.(link.channel_name);
    return;
  }
  channelOf(link.stream_id).catch(() => null).then((channel) => {
    if (channel) onPlayChannel(channel);
    else onNetworkAction?.(link.channel_name);
  });
}

function StreamList({ streams, onPlayChannel, onNetworkAction }) {
  const { t } = useTranslation('sports');
  if (streams.length === 0) return <p className="sports-teams-muted sports-teams-streams-empty">{t('favorites.noStreams')}</p>;
  return (
    <ul className="sports-teams-streams">
      {streams.map((channel) => (
        <li key={channel.stream_id ?? channel.name}>
          <button type="button" onClick={() => (onPlayChannel ? onPlayChannel(channel) : onNetworkAction?.(channel.name))}>
            <span aria-hidden="true">▶</span> {channel.name}
          </button>
        </li>
      ))}
    </ul>
  );
}

function CardActions({ label, searchTitle, streamsShown, searching, onSearch, onStreams, listTitle }) {
  const { t } = useTranslation('sports');
  return (
    <div className="sports-teams-card-actions" onPointerDown={(e) => e.stopPropagation()} onKeyDown={(e) => e.stopPropagation()}>
      <button type="button" title={searchTitle} onClick={() => onSearch(label)}>{t('favorites.search')}</button>
      <button type="button" title={streamsShown ? t('favorites.hideStreams') : listTitle} aria-expanded={streamsShown} onClick={onStreams}>
        {searching ? <span className="sports-teams-spinner" aria-label={t('favorites.searching')} /> : t('favorites.listStreams')}
      </button>
    </div>
  );
}

const FavoriteCard = memo(function FavoriteCard({
  favorite, details, live, next, clockFormat, streams, searching, dropSide, onOpenTeam, onToggleStreams, onNetworkAction,
  onPlayChannel,
}) {
  const { t } = useTranslation('sports');
  const togglePinFavorite = useSportsFavoritesStore((s) => s.togglePinFavorite);
  const removeFavorite = useSportsFavoritesStore((s) => s.removeFavorite);
  const key = favoriteKey(favorite);
  const league = favoriteLeague(favorite);
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: key });
  const event = live ?? next;
  const queries = event
    ? gameSearchQueries(event.homeTeam?.name, event.awayTeam?.name, league, event.title)
    : gameSearchQueries(favorite.name, undefined, league);
  const label = event
    ? gameSearchLabel(event.homeTeam?.name, event.awayTeam?.name, league, event.title)
    : gameSearchLabel(favorite.name, undefined, league);
  const record = details?.record;
  const open = () => onOpenTeam(favorite);
  const stop = (e) => e.stopPropagation();
  // The card stays a list item; keys pressed on a button inside it never start a drag.
  const { role: _role, ...dragAttributes } = attributes;
  const onKeyDown = (e) => {
    if (e.target === e.currentTarget) listeners?.onKeyDown?.(e);
  };

  let summary;
  if (favorite.needsLeagueResolution) summary = <span className="sports-teams-confirm">{t('favorites.confirmLeague')}</span>;
  else if (details) {
    summary = (
      <span className="sports-teams-muted">
        {[details.standingSummary, record?.overall
          ? `${record.overall} (${Math.round((record.winPercent ?? 0) * 100)}%)` : null].filter(Boolean).join(' · ')}
      </span>
    );
  } else summary = <span className="sports-teams-muted">{favorite.shortName || favorite.country || t('repair.team')}</span>;

  let match;
  if (live) {
    match = (
      <>
        <span className="sports-teams-live-pill">{` ${t('statusLive')}`}</span>
        <span>{liveStatusText(live)}</span>
        <strong>{`${sideName(live.homeTeam)} ${live.homeScore ?? 0} - ${sideName(live.awayTeam)} ${live.awayScore ?? 0}`}</strong>
      </>
    );
  } else if (next) {
    const isHome = String(next.homeTeam?.id) === String(favorite.id);
    const opponent = isHome ? next.awayTeam : next.homeTeam;
    match = (
      <>
        <small>{t('favorites.nextGame')}</small>
        <span>{`${formatGameDay(next.startTime)} • ${formatGameTime(next.startTime, clockFormat)}`}</span>
        <span className="sports-teams-opponent">
          {isHome ? t('teams.vs') : '@'} <FallbackImage src={opponent?.logo} className="sports-teams-tiny-logo" /> {opponent?.name}
        </span>
      </>
    );
  } else match = <span className="sports-teams-muted">{t('favorites.noUpcoming')}</span>;

  return (
    <li
      ref={setNodeRef}
      data-key={key}
      className={`sports-teams-fav-card${isDragging ? ' dragging' : ''}${dropSide ? ` drop-${dropSide}` : ''}`}
      style={{ ...teamColourStyle(details ?? favorite), transform: CSS.Transform.toString(transform), transition }}
      {...dragAttributes}
      {...listeners}
      onKeyDown={onKeyDown}
    >
      <span className="sports-teams-fav-strip" aria-hidden="true" />
      <div className="sports-teams-fav-controls" onPointerDown={stop} onKeyDown={stop}>
        <button type="button" title={favorite.isPinned ? t('favorites.unpin') : t('favorites.pin')} aria-pressed={Boolean(favorite.isPinned)} onClick={() => togglePinFavorite(favorite.id, league)}>📌</button>
        <button type="button" title={t('favorites.remove')} aria-label={t('favorites.remove')} onClick={() => removeFavorite(favorite.id, league)}>×</button>
      </div>
      <button type="button" className="sports-teams-fav-head" onPointerDown={stop} onClick={open}>
        <FallbackImage
          src={details?.logo ?? favorite.logo}
          className="sports-teams-mark"
          fallback={<span className="sports-teams-mark sports-teams-mark-code">{String(favorite.name ?? '').slice(0, 2).toUpperCase()}</span>}
        />
        <span className="sports-teams-fav-title">
          <strong>{favorite.name}</strong>
          {favorite.isPinned && <span className="sports-teams-badge">{t('favorites.pinned')}</span>}
          {summary}
        </span>
      </button>
      <button type="button" className="sports-teams-fav-match" onPointerDown={stop} onClick={open}>{match}</button>
      <CardActions
        label={label}
        searchTitle={t('favorites.searchEpg', { query: label })}
        listTitle={t('favorites.findStreams')}
        streamsShown={Boolean(streams)}
        searching={searching}
        onSearch={onNetworkAction}
        onStreams={() => onToggleStreams(`fav-${key}`, queries, league || event?.league?.id)}
      />
      {streams && <StreamList streams={streams} onPlayChannel={onPlayChannel} onNetworkAction={onNetworkAction} />}
    </li>
  );
});

function TeamLinks({ team, league, onPlayChannel, onNetworkAction }) {
  const links = useLinksOfTeam(league, team?.id);
  if (!onPlayChannel || links.length === 0) return null;
  return <LinkedChannelPlayButton links={links} onPlay={(link) => playLink(link, onPlayChannel, onNetworkAction)} />;
}

const TodayCard = memo(function TodayCard({ game, clockFormat, streams, searching, onOpenGame, onToggleStreams, onNetworkAction, onPlayChannel }) {
  const { t } = useTranslation('sports');
  const { event, live } = game;
  const league = String(event.league?.id ?? event.homeTeam?.leagueId ?? '').toLowerCase();
  const queries = gameSearchQueries(event.homeTeam?.name, event.awayTeam?.name, league, event.title);
  const label = gameSearchLabel(event.homeTeam?.name, event.awayTeam?.name, league, event.title);
  const side = (team, score) => (
    <span className="sports-teams-today-team">
      <FallbackImage src={team?.logo} className="sports-teams-tiny-logo" />
      <span>{sideName(team)}</span>
      {live && <strong>{score ?? 0}</strong>}
      <TeamLinks team={team} league={league} onPlayChannel={onPlayChannel} onNetworkAction={onNetworkAction} />
    </span>
  );
  return (
    <li className="sports-teams-today-card" data-id={event.id}>
      <div
        className="sports-teams-today-match"
        role="button"
        tabIndex={0}
        onClick={() => onOpenGame(event)}
        onKeyDown={(e) => { if (e.key === 'Enter' && e.target === e.currentTarget) onOpenGame(event); }}
      >
        <span className={live ? 'sports-teams-live-pill' : 'sports-teams-muted'}>
          {live ? ` ${t('statusLive')}` : formatGameTime(event.startTime, clockFormat)}
        </span>
        {side(event.awayTeam, event.awayScore)}
        {side(event.homeTeam, event.homeScore)}
      </div>
      <CardActions
        label={label}
        searchTitle={t('favorites.searchGame', { home: sideName(event.homeTeam), away: sideName(event.awayTeam) })}
        listTitle={t('favorites.listGameStreams')}
        streamsShown={Boolean(streams)}
        searching={searching}
        onSearch={onNetworkAction}
        onStreams={() => onToggleStreams(`today-${event.id}`, queries, league)}
      />
      {streams && <StreamList streams={streams} onPlayChannel={onPlayChannel} onNetworkAction={onNetworkAction} />}
    </li>
  );
});

function AddCard({ onBrowse }) {
  const { t } = useTranslation('sports');
  return (
    <li className="sports-teams-fav-card sports-teams-add-card">
      <button type="button" title={t('favorites.addTitle')} onClick={onBrowse}>
        <span className="sports-teams-add-plus" aria-hidden="true">+</span>
        <strong>{t('favorites.addTeam')}</strong>
        <small className="sports-teams-muted">{t('favorites.addHint')}</small>
      </button>
    </li>
  );
}

export default function FavoritesTab({ onSearchChannels: onNetworkAction, onPlayChannel, onSelectTab, now = Date.now }) {
  const { t } = useTranslation('sports');
  const favorites = useSportsFavoritesStore((s) => s.favorites);
  const reorderFavorites = useSportsFavoritesStore((s) => s.reorderFavorites);
  const { repairPromptDismissed, showRepairPrompt } = useFavoritesRepairPrompt();
  const prefsLoaded = useSportsSettingsStore((s) => s.loaded);
  const liveLeagues = useSportsSettingsStore((s) => s.liveLeagues);
  const clockFormat = useUIStore((s) => s.epgClockFormat);
  const { events } = useLiveScores({ pollingInterval: 30_000, enabled: prefsLoaded, leagues: liveLeagues });
  const [details, setDetails] = useState(initialDetails);
  const [streams, setStreams] = useState({});
  const [searching, setSearching] = useState({});
  const [team, setTeam] = useState(null);
  const [game, setGame] = useState(null);
  const [drag, setDrag] = useState(null);
  const sensors = useRowSensors();
  const list = useMemo(() => events ?? [], [events]);

  useEffect(() => {
    Promise.resolve(useTeamChannelLinksStore.getState().ensureLoaded()).catch(() => {});
  }, []);

  const eventsOf = useCallback((favorite) => favoriteEvents(favorite, list, details[favoriteKey(favorite)], now()), [list, details, now]);
  const liveOf = useCallback((favorite) => Boolean(favoriteEvents(favorite, list, undefined, now()).live), [list, now]);

  useEffect(() => refreshDetails(favorites, {
    isLive: liveOf,
    now,
    onBatch: (results) => setDetails((prev) => {
      const merged = { ...prev };
      for (const result of results) merged[result.key] = result.details;
      return merged;
    }),
  }), [favorites, liveOf, now]);

  const searchRun = useRef(new Set());
  const shownStreams = useRef(streams);
  shownStreams.current = streams;
  const toggleStreams = useCallback((cardKey, queries, league) => {
    if (shownStreams.current[cardKey]) {
      setStreams(({ [cardKey]: _hidden, ...rest }) => rest);
      return;
    }
    if (searchRun.current.has(cardKey)) return;
    searchRun.current.add(cardKey);
    setSearching((s) => ({ ...s, [cardKey]: true }));
    findGameStreams(queries, league, STREAM_LIMIT).catch(() => []).then((rows) => {
      searchRun.current.delete(cardKey);
      setSearching((s) => ({ ...s, [cardKey]: false }));
      setStreams((current) => ({ ...current, [cardKey]: rows ?? [] }));
    });
  }, []);

  const ordered = useMemo(() => displayOrder(favorites, liveOf), [favorites, liveOf]);
  const keys = useMemo(() => ordered.map(favoriteKey), [ordered]);
  const today = useMemo(() => todayGames(favorites, eventsOf, now()), [favorites, eventsOf, now]);
  const unresolved = favorites.filter((favorite) => favorite.needsLeagueResolution);
  const browse = () => onSelectTab?.('leagues');

  if (team) {
    return (
      <TeamPage
        team={team}
        onClose={() => setTeam(null)}
        onOriginRoot={() => setTeam(null)}
        originLabel={t('favorites.origin')}
        onSearchChannels={onNetworkAction}
      />
    );
  }

  const onDragOver = ({ active, over }) => {
    if (!over || over.id === active.id) {
      setDrag(null);
      return;
    }
    setDrag({ over: over.id, side: keys.indexOf(active.id) < keys.indexOf(over.id) ? 'below' : 'above' });
  };
  const onDragEnd = ({ active, over }) => {
    setDrag(null);
    if (!over || over.id === active.id) return;
    reorderFavorites(moveCard(ordered, keys.indexOf(active.id), keys.indexOf(over.id)));
  };

  return (
    <div className="sports-teams-favorites sports-surface-favorites">
      {favorites.length === 0 ? (
        <div className="sports-teams-empty-state">
          <h3>{t('favorites.emptyTitle')}</h3>
          <p>{t('favorites.emptyText')}</p>
          <button type="button" className="sports-teams-primary" onClick={browse}>{t('favorites.browse')}</button>
        </div>
      ) : (
        <>
          {unresolved.length > 0 && (
            <div className="sports-teams-banner-note" role="status">
              <span>{t('favorites.needsLeague', { count: unresolved.length })}</span>
              <button type="button" className="sports-teams-primary" onClick={showRepairPrompt}>{t('favorites.confirmLeague')}</button>
            </div>
          )}
          <section className="sports-teams-today">
            <h3>
              <span aria-hidden="true">🔥 </span>{t('favorites.todayTitle')}
              <small className="sports-teams-muted">
                {today.length > 0 ? t('favorites.todayCount', { count: today.length }) : t('favorites.noGamesToday')}
              </small>
            </h3>
            {today.length > 0 ? (
              <ul className="sports-teams-today-list">
                {today.map((item) => (
                  <TodayCard
                    key={item.event.id}
                    game={item}
                    clockFormat={clockFormat}
                    streams={streams[`today-${item.event.id}`]}
                    searching={Boolean(searching[`today-${item.event.id}`])}
                    onOpenGame={setGame}
                    onToggleStreams={toggleStreams}
                    onNetworkAction={onNetworkAction}
                    onPlayChannel={onPlayChannel}
                  />
                ))}
              </ul>
            ) : <p className="sports-teams-muted"><span aria-hidden="true">📅 </span>{t('favorites.noneToday')}</p>}
          </section>
          <section>
            <h3>{t('favorites.listTitle', { count: favorites.length })}</h3>
            <p className="sports-teams-muted">{t('favorites.dragHint')}</p>
            <DndContext sensors={sensors} collisionDetection={closestCenter} onDragOver={onDragOver} onDragEnd={onDragEnd} onDragCancel={() => setDrag(null)}>
              <SortableContext items={keys} strategy={rectSortingStrategy}>
                <ul className="sports-teams-fav-grid">
                  {ordered.map((favorite, i) => {
                    const key = keys[i];
                    const { live, next } = eventsOf(favorite);
                    return (
                      <FavoriteCard
                        key={key}
                        favorite={favorite}
                        details={details[key] ?? null}
                        live={live}
                        next={next}
                        clockFormat={clockFormat}
                        streams={streams[`fav-${key}`]}
                        searching={Boolean(searching[`fav-${key}`])}
                        dropSide={drag?.over === key ? drag.side : null}
                        onOpenTeam={setTeam}
                        onToggleStreams={toggleStreams}
                        onNetworkAction={onNetworkAction}
                        onPlayChannel={onPlayChannel}
                      />
                    );
                  })}
                  <AddCard onBrowse={browse} />
                </ul>
              </SortableContext>
            </DndContext>
          </section>
        </>
      )}
      {unresolved.length > 0 && !repairPromptDismissed && <RepairDialog entries={unresolved} />}
      {game && <GameDetailModal event={game} onClose={() => setGame(null)} onChannelClick={onNetworkAction} />}
    </div>
  );
}
