import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import '../../kit/dialog.css';
import { SportsEventDetail } from '../../sports/index.js';
import { LiveGamesList } from './LiveGamesList.jsx';
import { useLiveGames } from './useLiveGames.js';
import './sportsWidgets.css';

export const TOGGLE_EVENT = 'kemra:gamepad-toggle-live-game-sidebar';
const FOCUS_RETRY_MS = 100;
const FOCUS_TRIES = 20;

/** The live games as a dialog a game controller opens and closes; it polls only while open. */
export function LiveGamesModal({ channel, onPlay, onPlayChannelName }) {
  const { t } = useTranslation('widgets');
  const [open, setOpen] = useState(false);
  const [filter, setFilter] = useState('all');
  const [detail, setDetail] = useState(null);
  const firstCard = useRef(null);
  const returnTo = useRef(null);
  const { games, loading } = useLiveGames({ enabled: open });

  useEffect(() => {
    const toggle = () => setOpen((value) => {
      if (!value) setFilter('all');
      return !value;
    });
    window.addEventListener(TOGGLE_EVENT, toggle);
    return () => window.removeEventListener(TOGGLE_EVENT, toggle);
  }, []);
  // The focus goes to the first card once one exists.
  useEffect(() => {
    if (!open) return undefined;
    let tries = 0;
    let timer = null;
    const attempt = () => {
      if (firstCard.current) {
        firstCard.current.focus();
        return;
      }
      tries += 1;
      if (tries < FOCUS_TRIES) timer = setTimeout(attempt, FOCUS_RETRY_MS);
    };
    attempt();
    return () => clearTimeout(timer);
  }, [open]);
  useEscapeKey(() => setOpen(false), { active: open && !detail, first: true });

  if (!open) return null;
  const openDetail = (event) => {
    returnTo.current = document.activeElement;
    setDetail(event);
  };
  return (
    <div className="modal-backdrop" role="presentation" onClick={(event) => event.target === event.currentTarget && setOpen(false)}>
      <div className="modal live-games-modal" role="dialog" aria-modal="true" aria-label={t('sports.liveGames')}>
        <header className="live-games-drawer__header">
          <h2>{t('sports.liveGames')}</h2>
        </header>
        <LiveGamesList
          games={games}
          loading={loading}
          playingId={channel?.stream_id}
          onPlay={onPlay}
          onOpen={openDetail}
          filter={filter}
          onFilter={setFilter}
          firstCardRef={firstCard}
        />
      </div>
      {detail && (
        <SportsEventDetail
          event={detail}
          look="glass"
          onChannelClick={onPlayChannelName}
          onClose={() => {
            setDetail(null);
            setTimeout(() => returnTo.current?.focus?.(), 0);
          }}
        />
      )}
    </div>
  );
}
