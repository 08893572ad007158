import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { loadGameSummary } from '../../records/summary.js';
import { eventShape } from '../cards/display.js';
import { TeamSportLayout } from './TeamSportLayout.jsx';
import { RugbyLayout } from './RugbyLayout.jsx';
import { FightLayout, GolfLayout, RaceLayout, TennisLayout } from './EventLayouts.jsx';
import './detail.css';

/** Which layout a game's details take: the event's shape, rugby by sport, else a team game. */
export function detailLayoutOf(event) {
  const shape = eventShape(event);
  if (shape !== 'team') return shape;
  return String(event?.league?.sport ?? '').toLowerCase() === 'rugby' ? 'rugby' : 'team';
}

function useGameSummary(eventId, leagueKey) {
  const [state, setState] = useState({ summary: null, loading: true });
  useEffect(() => {
    let current = true;
    setState({ summary: null, loading: true });
    Promise.resolve()
      .then(() => loadGameSummary(eventId, leagueKey))
      .catch(() => null)
      .then((summary) => {
        if (current) setState({ summary: summary ?? null, loading: false });
      });
    return () => { current = false; };
  }, [eventId, leagueKey]);
  return state;
}

/** A game's details over the whole page, in the layout of its sport. */
export function GameDetailModal({ event, onClose, onChannelClick, look = 'default' }) {
  const { t } = useTranslation('sports');
  const dialogRef = useRef(null);
  const { summary, loading } = useGameSummary(event.id, event.league?.id);
  const layout = detailLayoutOf(event);
  useEffect(() => {
    dialogRef.current?.focus();
  }, []);
  const props = { event, summary, loading, onChannelClick };
  let content;
  if (layout === 'fight') content = <FightLayout {...props} />;
  else if (layout === 'race') content = <RaceLayout {...props} />;
  else if (layout === 'golf') content = <GolfLayout {...props} />;
  else if (layout === 'tennis') content = <TennisLayout {...props} />;
  else if (layout === 'rugby') content = <RugbyLayout {...props} />;
  else content = <TeamSportLayout {...props} />;
  return createPortal(
    <div
      className={`sports-detail-backdrop${look === 'glass' ? ' glass' : ''}`}
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose?.();
      }}
    >
      <div
        ref={dialogRef}
        className={`sports-detail-dialog layout-${layout}${look === 'glass' ? ' glass' : ''}`}
        role="dialog"
        aria-modal="true"
        aria-label={event.title || `${event.awayTeam?.name} vs ${event.homeTeam?.name}`}
        tabIndex={-1}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.stopPropagation();
            onClose?.();
          }
        }}
      >
        <header className="sports-detail-header">
          <span className="sports-detail-sport">{String(event.league?.sport ?? '').toUpperCase()}</span>
          <span className="sports-detail-league">{event.league?.name}</span>
          <button type="button" className="sports-detail-close" aria-label={t('hub.close')} onClick={() => onClose?.()}>×</button>
        </header>
        {content}
      </div>
    </div>,
    document.body,
  );
}
