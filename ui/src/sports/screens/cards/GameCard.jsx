import { memo, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { db } from '../../../library/index.js';
import { useEpgClockFormat, useSetSportsSelectedChannel, useSportsSelectedChannels } from '../../../uiState/uiStore.js';
import { MetadataBadge } from '../../../player/index.js';
import { formatGameTime } from '../../records/events.js';
import { useLinksOfTeam, useTeamChannelLinksStore } from '../../links/linkStore.js';
import { gameSearchLabel, gameSearchQueries } from '../../streams/gameQueries.js';
import { findGameStreams } from '../../streams/gameStreams.js';
import { TeamLogo, TeamNameLines } from './TeamLogo.jsx';
import { LinkedChannelPlayButton } from './LinkedChannelPlayButton.jsx';
import { cardSignature, cardStatusText, eventShape, parClass, winningSide } from './display.js';
import { useCardStreamResults } from './streamResults.js';
import './cards.css';

const STREAM_LIMIT = 15;
const PODIUM = ['1st', '2nd', '3rd'];
const scoreText = (score) => (score === undefined || score === null ? '-' : String(score));

/** A linked channel plays from the library when it is still there, else its name is searched. */
async function playLink(link, onPlayChannel, onChannelClick) {
  try {
    const [channel] = await db.query('SELECT * FROM channels WHERE stream_id = ? LIMIT 1', [String(link.stream_id)]);
    if (channel) onPlayChannel?.(channel);
    else onChannelClick?.(link.channel_name);
  } catch {
    // a failed look-up plays nothing
  }
}

/** A player's flag, gone when it does not load. */
function Flag({ src }) {
  const [failed, setFailed] = useState(null);
  if (!src || failed === src) return null;
  return <img className="sports-flag" src={src} alt="" onError={() => setFailed(src)} />;
}

function useStartText(event) {
  const clockFormat = useEpgClockFormat();
  return formatGameTime(event.startTime, clockFormat);
}

function TeamColumn({ team, winning, links, onPlayLink }) {
  return (
    <div className={`sports-card-team${winning ? ' winning' : ''}`}>
      <TeamLogo name={team?.name} logo={team?.logo} size="large" />
      <TeamNameLines name={team?.name ?? ''} />
      {onPlayLink && <LinkedChannelPlayButton links={links} onPlay={onPlayLink} />}
    </div>
  );
}

function TeamBody({ event, statusText, startText, onPlayLink, awayLinks, homeLinks }) {
  const { t } = useTranslation('sports');
  const winner = winningSide(event);
  return (
    <div className="sports-card-teams">
      <TeamColumn team={event.awayTeam} winning={winner === 'away'} links={awayLinks} onPlayLink={onPlayLink} />
      <div className="sports-card-score">
        {event.status === 'scheduled' ? (
          <>
            <span className="sports-card-vs">{t('hub.vsBig')}</span>
            <span className="sports-card-start">{startText}</span>
          </>
        ) : (
          <>
            <span className="sports-card-scoreline">
              <span className={winner === 'away' ? 'winning' : ''}>{scoreText(event.awayScore)}</span>
              <span className="sports-card-colon">:</span>
              <span className={winner === 'home' ? 'winning' : ''}>{scoreText(event.homeScore)}</span>
            </span>
            {statusText && <span className="sports-card-status">{statusText}</span>}
          </>
        )}
      </div>
      <TeamColumn team={event.homeTeam} winning={winner === 'home'} links={homeLinks} onPlayLink={onPlayLink} />
    </div>
  );
}

function FightBody({ event }) {
  const { t } = useTranslation('sports');
  return (
    <div className="sports-card-shape fight">
      <div className="sports-card-title">{event.title}</div>
      <div className="sports-card-teams">
        <div className="sports-card-team"><TeamLogo name={event.awayTeam?.name} logo={event.awayTeam?.logo} size="large" /><span>{event.awayTeam?.name}</span></div>
        <div className="sports-card-score"><span className="sports-card-vs">{t('hub.vsBig')}</span></div>
        <div className="sports-card-team"><TeamLogo name={event.homeTeam?.name} logo={event.homeTeam?.logo} size="large" /><span>{event.homeTeam?.name}</span></div>
      </div>
      {event.matches.length > 0 && (
        <div className="sports-card-list">
          <div className="sports-card-list-title">{t('hub.fightCard')}</div>
          {event.matches.map((bout) => (
            <div key={bout.id} className="sports-card-bout">
              <span>{bout.awayName}</span>
              <span className="sports-muted">{t('hub.vs')}</span>
              <span>{bout.homeName}</span>
              {bout.subtitle && <span className="sports-card-weight">{bout.subtitle}</span>}
              {bout.status === 'live' && <span className="sports-live-dot" aria-label={t('statusLive')} />}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

function RaceBody({ event, startText }) {
  const podium = event.matches.slice(0, 3);
  return (
    <div className="sports-card-shape race">
      <div className="sports-card-title">{event.title}</div>
      {event.venue && <div className="sports-card-venue">{event.venue}</div>}
      {podium.length > 0 ? (
        <div className="sports-card-podium">
          {podium.map((driver, index) => (
            <div key={driver.id || index} className={`sports-podium-step place-${index + 1}`}>
              <span className="sports-podium-place">{PODIUM[index]}</span>
              <TeamLogo name={driver.awayName} logo={driver.awayLogo} size="small" />
              <span className="sports-podium-driver">{driver.awayName}</span>
              <span className="sports-muted">{driver.homeName}</span>
            </div>
          ))}
        </div>
      ) : <div className="sports-card-start">{startText}</div>}
    </div>
  );
}

function GolfBody({ event, startText }) {
  const { t } = useTranslation('sports');
  const rows = event.matches.slice(0, 5);
  return (
    <div className="sports-card-shape golf">
      <div className="sports-card-title">{event.title}</div>
      {event.venue && <div className="sports-card-venue">{event.venue}</div>}
      {rows.length > 0 ? (
        <table className="sports-card-leaderboard">
          <thead><tr><th>{t('hub.pos')}</th><th>{t('hub.player')}</th><th>{t('hub.score')}</th></tr></thead>
          <tbody>
            {rows.map((row, index) => (
              <tr key={row.id || index} className={String(row.position) === '1' ? 'leader' : undefined}>
                <td>{row.position ?? '-'}</td>
                <td className="sports-card-player"><Flag src={row.awayLogo} />{row.awayName}</td>
                <td className={`sports-par ${parClass(row.subtitle)}`}>{row.subtitle || 'E'}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ) : <div className="sports-card-start">{startText}</div>}
    </div>
  );
}

function TennisBody({ event, startText }) {
  const { t } = useTranslation('sports');
  const [match] = event.matches;
  return (
    <div className="sports-card-shape tennis">
      <div className="sports-card-title">{event.title}</div>
      {event.venue && <div className="sports-card-venue">{event.venue}</div>}
      {match ? (
        <div className="sports-card-match">
          <div className="sports-card-match-head">
            {match.groupName && <span className="sports-muted">{match.groupName}</span>}
            {match.status === 'live' && <span className="sports-live-badge">{t('statusLive')}</span>}
          </div>
          <div className="sports-card-teams">
            <div className="sports-card-team"><Flag src={match.awayLogo} /><span>{match.awayName}</span></div>
            <div className="sports-card-score"><span className="sports-card-vs">{t('hub.vsBig')}</span></div>
            <div className="sports-card-team"><Flag src={match.homeLogo} /><span>{match.homeName}</span></div>
          </div>
          {match.roundScores?.length > 0 && <div className="sports-card-sets">{match.roundScores.join(' ')}</div>}
        </div>
      ) : <div className="sports-card-start">{startText}</div>}
    </div>
  );
}

function CompactCard({ event, statusText, startText }) {
  const { t } = useTranslation('sports');
  const side = (team) => (
    <div className="sports-card-team">
      <TeamLogo name={team?.name} logo={team?.logo} size="small" />
      <TeamNameLines name={team?.name ?? ''} />
    </div>
  );
  return (
    <div className="sports-card-teams compact">
      {side(event.awayTeam)}
      <div className="sports-card-score">
        {event.status === 'scheduled' ? (
          <><span className="sports-card-vs">{t('hub.vsBig')}</span><span className="sports-card-start">{startText}</span></>
        ) : (
          <>
            <span className="sports-card-scoreline">{scoreText(event.awayScore)} : {scoreText(event.homeScore)}</span>
            {statusText && <span className="sports-card-status">{statusText}</span>}
          </>
        )}
        {event.status === 'live' && <span className="sports-live-dot pulsing" aria-hidden="true" />}
      </div>
      {side(event.homeTeam)}
    </div>
  );
}

function ChannelPills({ event, selected, onPick }) {
  const channels = [...new Map((event.channels ?? []).map((channel) => [channel.name, channel])).values()];
  if (channels.length === 0) return null;
  return (
    <div className="sports-card-footer">
      {channels.slice(0, 3).map((channel) => (
        <button
          key={channel.name}
          type="button"
          className={`sports-channel-pill${selected === `api:${channel.name}` ? ' active' : ''}`}
          onClick={(e) => {
            e.stopPropagation();
            onPick(channel.name);
          }}
        >
          {channel.name}
        </button>
      ))}
      {channels.length > 3 && <span className="sports-channel-more">+{channels.length - 3}</span>}
    </div>
  );
}

function StreamSearch({ event, selected, onSearchTeams, onChannelClick, onPlayChannel, onSelect }) {
  const { t } = useTranslation('sports');
  const results = useCardStreamResults((state) => state.results[event.id]);
  const [searching, setSearching] = useState(false);
  const home = event.homeTeam?.name;
  const away = event.awayTeam?.name;
  const league = event.league?.id;
  const toggleStreams = async () => {
    const store = useCardStreamResults.getState();
    if (results) {
      store.forget(event.id);
      return;
    }
    setSearching(true);
    let found = [];
    try {
      found = await findGameStreams(gameSearchQueries(home, away, league, event.title), league, STREAM_LIMIT);
    } catch {
      found = [];
    }
    setSearching(false);
    useCardStreamResults.getState().remember(event.id, Array.isArray(found) ? found : []);
  };
  const stop = (handler) => (e) => {
    e.stopPropagation();
    handler();
  };
  return (
    <>
      <div className="sports-card-actions">
        <button
          type="button"
          className="sports-card-action"
          title={t('hub.searchEpgForTeam', { home, away })}
          onClick={stop(() => onSearchTeams(gameSearchLabel(home, away, league, event.title)))}
        >
          {t('hub.search')}
        </button>
        {onChannelClick && (
          <button
            type="button"
            className={`sports-card-action${results ? ' active' : ''}`}
            title={results ? t('hub.hideSearchResults') : t('hub.findStreams')}
            onClick={stop(toggleStreams)}
          >
            {searching && <span className="sports-spinner small" aria-hidden="true" />}
            {t('hub.listStreamsHere')}
          </button>
        )}
      </div>
      {results && !searching && (
        <div className="sports-card-results">
          {results.length === 0 && <span className="sports-muted">{t('hub.noStreamsFound')}</span>}
          {results.map((channel) => (
            <button
              key={channel.stream_id}
              type="button"
              className={`sports-channel-pill${selected === `local:${channel.stream_id}` ? ' active' : ''}`}
              onClick={stop(() => {
                onSelect(`local:${channel.stream_id}`);
                if (onPlayChannel) onPlayChannel(channel);
                else onChannelClick(channel.name);
              })}
            >
              {channel.alias || channel.name}
              <MetadataBadge streamId={channel.stream_id} place="sports" />
            </button>
          ))}
        </div>
      )}
    </>
  );
}

function GameCardView({ event, onClick, onChannelClick, onSearchTeams, onPlayChannel, compact = false }) {
  const { t } = useTranslation('sports');
  const selected = useSportsSelectedChannels()?.[event.id];
  const setSelected = useSetSportsSelectedChannel();
  const leagueId = event.league?.id;
  const awayLinks = useLinksOfTeam(leagueId, event.awayTeam?.id);
  const homeLinks = useLinksOfTeam(leagueId, event.homeTeam?.id);
  useEffect(() => {
    useTeamChannelLinksStore.getState().ensureLoaded?.().catch?.(() => {});
  }, []);
  const startText = useStartText(event);
  const statusText = cardStatusText(event, { live: t('statusLive'), final: t('hub.statusFinal') });
  const live = event.status === 'live';
  const stateWord = live ? t('statusLive') : event.status === 'finished' ? t('hub.statusFinal') : t('hub.statusScheduled');
  const open = () => onClick?.(event);
  const onPlayLink = onPlayChannel ? (link) => playLink(link, onPlayChannel, onChannelClick) : null;
  const shape = eventShape(event);
  const body = () => {
    if (compact) return <CompactCard event={event} statusText={statusText} startText={startText} />;
    if (shape === 'fight') return <FightBody event={event} />;
    if (shape === 'race') return <RaceBody event={event} startText={startText} />;
    if (shape === 'golf') return <GolfBody event={event} startText={startText} />;
    if (shape === 'tennis') return <TennisBody event={event} startText={startText} />;
    return <TeamBody event={event} statusText={statusText} startText={startText} onPlayLink={onPlayLink} awayLinks={awayLinks} homeLinks={homeLinks} />;
  };
  return (
    <div
      className={`sports-game-card shape-${shape}${compact ? ' compact' : ''}${live ? ' live' : ''}`}
      role="button"
      tabIndex={0}
      data-id={event.id}
      aria-label={t('hub.gameCardAria', { away: event.awayTeam?.name, home: event.homeTeam?.name, status: stateWord })}
      onClick={open}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          open();
        }
      }}
    >
      {!compact && (
        <div className="sports-card-top">
          <span className="sports-league-pill">{event.league?.name}</span>
          {live && <span className="sports-live-badge"><span className="sports-live-dot pulsing" />{t('statusLive')}</span>}
          {event.status === 'finished' && <span className="sports-final-badge">{t('hub.statusFinal')}</span>}
          {event.status === 'scheduled' && <span className="sports-card-start">{startText}</span>}
        </div>
      )}
      {body()}
      {!compact && (
        <ChannelPills
          event={event}
          selected={selected}
          onPick={(name) => {
            setSelected(event.id, `api:${name}`);
            onChannelClick?.(name);
          }}
        />
      )}
      {!compact && onSearchTeams && (
        <StreamSearch
          event={event}
          selected={selected}
          onSearchTeams={onSearchTeams}
          onChannelClick={onChannelClick}
          onPlayChannel={onPlayChannel}
          onSelect={(key) => setSelected(event.id, key)}
        />
      )}
    </div>
  );
}

const CALLBACKS = ['onClick', 'onChannelClick', 'onSearchTeams', 'onPlayChannel'];

/** Draws again only for a new card signature, a change of form or a callback that appears or goes. */
function sameCard(before, after) {
  if (Boolean(before.compact) !== Boolean(after.compact)) return false;
  if (CALLBACKS.some((name) => Boolean(before[name]) !== Boolean(after[name]))) return false;
  return before.event === after.event || cardSignature(before.event) === cardSignature(after.event);
}

/** One game of a sports list: teams, score or start, channels, linked channels and the stream search. */
export const GameCard = memo(GameCardView, sameCard);
