import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { minimalChannel } from '../../failover/index.js';
import { db } from '../../library/index.js';
import {
  TeamLogo, findGameStreams, gameSearchQueries, liveStatusText, useLinksOfTeam, useTeamChannelLinksStore, winningSide,
} from '../../sports/index.js';
import { useAnchoredMenu } from '../../kit/useAnchoredMenu.js';

export const GAME_STREAM_LIMIT = 15;

/** Plays a team link: its library row, or a bare live record of the link when the row is gone. */
export async function playLink(link, onPlay) {
  let channel = null;
  try {
    [channel] = await db.query('SELECT * FROM channels WHERE stream_id = ? LIMIT 1', [String(link.stream_id)]);
  } catch {
    channel = null;
  }
  onPlay(channel ?? minimalChannel({ stream_id: String(link.stream_id), name: link.channel_name, source_id: link.source_id }));
}

const nameOf = (link) => link.channel_name || String(link.stream_id);

function StreamMenu({ team, links, playingId, anchorRef, onPlay, onFind, onClose }) {
  const { t } = useTranslation('widgets');
  const { menuRef, place } = useAnchoredMenu(anchorRef, onClose);
  return createPortal(
    <div ref={menuRef} className="live-game-streams-menu" role="menu" style={place} onClick={(event) => event.stopPropagation()}>
      <div className="live-game-streams-menu__title">{t('sports.teamStreams', { team: team?.name, count: links.length })}</div>
      {links.map((link, index) => (
        <button key={link.stream_id} type="button" role="menuitem" onClick={() => onPlay(link)}>
          {String(link.stream_id) === String(playingId) && <span className="live-game__playing-dot" aria-hidden="true" />}
          <span className="live-game__slot">{index === 0 ? t('sports.primary') : t('sports.backup', { num: index })}</span>
          <span>{nameOf(link)}</span>
        </button>
      ))}
      <button type="button" role="menuitem" onClick={onFind}>{t('sports.findStreams')}</button>
    </div>,
    document.body,
  );
}

/** A team's play control: its first link, the others from a menu, or the game's stream search without links. */
function TeamPlay({ leagueId, team, playingId, onPlay, onFind }) {
  const { t } = useTranslation('widgets');
  const links = useLinksOfTeam(leagueId, team?.id);
  const [open, setOpen] = useState(false);
  const anchorRef = useRef(null);
  if (!links || links.length === 0) {
    return <button type="button" className="live-game__find" onClick={onFind}>{t('sports.findStreams')}</button>;
  }
  const [first] = links;
  const play = (link) => {
    setOpen(false);
    playLink(link, onPlay);
  };
  return (
    <div className="live-game__play" ref={anchorRef}>
      <button type="button" className="live-game__watch" title={`${t('sports.watchOn')}: ${nameOf(first)}`} onClick={() => play(first)}>
        ▶ {nameOf(first)}
      </button>
      {links.length > 1 && (
        <button
          type="button"
          className="live-game__more"
          aria-haspopup="menu"
          aria-expanded={open}
          title={`${nameOf(first)} (+${links.length - 1} ${t('sports.backupChannels')})`}
          onClick={() => setOpen((shown) => !shown)}
        >
          ▾
        </button>
      )}
      {open && (
        <StreamMenu
          team={team}
          links={links}
          playingId={playingId}
          anchorRef={anchorRef}
          onPlay={play}
          onFind={() => {
            setOpen(false);
            onFind();
          }}
          onClose={() => setOpen(false)}
        />
      )}
    </div>
  );
}

// The stream searches of the page's life, by game and by terms and league.
const searched = new Map();

async function searchStreams(event) {
  const league = event.league?.id;
  const terms = gameSearchQueries(event.homeTeam?.name, event.awayTeam?.name, league, event.title);
  const byTerms = `${terms.join('||')}_${league}`;
  const cached = searched.get(`game:${event.id}`) ?? searched.get(byTerms);
  if (cached) return cached;
  let rows;
  try {
    rows = await findGameStreams(terms, league, GAME_STREAM_LIMIT);
  } catch {
    rows = [];
  }
  const list = Array.isArray(rows) ? rows : [];
  searched.set(`game:${event.id}`, list);
  searched.set(byTerms, list);
  return list;
}

function StreamResults({ results, playingId, onPlay, onHide }) {
  const { t } = useTranslation('widgets');
  const firstRef = useRef(null);
  useEffect(() => {
    // Under controller navigation the focus goes to the first result.
    if (results && document.body.classList.contains('tv-nav-active')) firstRef.current?.focus();
  }, [results]);
  return (
    <div className="live-game__results">
      <div className="live-game__results-head">
        <span>{t('sports.availableStreams')}:</span>
        <button type="button" onClick={onHide}>{t('sports.hide')}</button>
      </div>
      {results === null && <span className="live-game__muted">{t('sports.searching')}</span>}
      {results?.length === 0 && <span className="live-game__muted">{t('sports.noStreams')}</span>}
      {results?.map((channel, index) => (
        <button
          key={channel.stream_id}
          ref={index === 0 ? firstRef : undefined}
          type="button"
          className={`live-game__pill${String(channel.stream_id) === String(playingId) ? ' is-playing' : ''}`}
          onClick={() => onPlay(channel)}
        >
          {channel.alias || channel.name}
        </button>
      ))}
    </div>
  );
}

/** One live game in the sidebar and the modal: teams, score, each team's play control and the stream search. */
export function LiveGameCard({ event, playingId, onPlay, onOpen, cardRef }) {
  const [results, setResults] = useState(undefined);
  const active = useRef(true);
  useEffect(() => {
    active.current = true;
    useTeamChannelLinksStore.getState().ensureLoaded?.()?.catch?.(() => {});
    return () => {
      active.current = false;
    };
  }, []);
  const lead = winningSide(event);
  const toggleSearch = () => {
    if (results !== undefined) {
      setResults(undefined);
      return;
    }
    setResults(null);
    searchStreams(event).then((rows) => active.current && setResults(rows));
  };
  const stop = (e) => e.stopPropagation();
  const team = (which) => {
    const data = which === 'home' ? event.homeTeam : event.awayTeam;
    const score = which === 'home' ? event.homeScore : event.awayScore;
    return (
      <div className={`live-game__team${lead === which ? ' is-leading' : ''}`}>
        <TeamLogo name={data?.name} logo={data?.logo} size="small" />
        <span className="live-game__team-name">{data?.shortName || data?.name}</span>
        <span className="live-game__score">{score ?? '-'}</span>
        {/* The play controls play or search; they do not open the details. */}
        <div onClick={stop} onKeyDown={stop} role="presentation">
          <TeamPlay leagueId={event.league?.id} team={data} playingId={playingId} onPlay={onPlay} onFind={toggleSearch} />
        </div>
      </div>
    );
  };
  return (
    <div
      ref={cardRef}
      className="live-game"
      role="button"
      tabIndex={0}
      data-event-id={event.id}
      onClick={() => onOpen(event)}
      onKeyDown={(e) => {
        if (e.target !== e.currentTarget || (e.key !== 'Enter' && e.key !== ' ')) return;
        e.preventDefault();
        onOpen(event);
      }}
    >
      <div className="live-game__top">
        <span className="live-game__league">{event.league?.name}</span>
        <span className="live-game__status"><span className="live-game__live-dot" aria-hidden="true" />{liveStatusText(event)}</span>
      </div>
      {team('away')}
      {team('home')}
      {results !== undefined && (
        <div onClick={stop} onKeyDown={stop} role="presentation">
          <StreamResults results={results} playingId={playingId} onPlay={onPlay} onHide={() => setResults(undefined)} />
        </div>
      )}
    </div>
  );
}
