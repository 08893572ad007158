import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { SportsEventDetail } from '../../sports/index.js';
import { LinkTeamDialog } from './LinkTeamDialog.jsx';
import { LiveGamesList } from './LiveGamesList.jsx';
import { useLiveGames } from './useLiveGames.js';
import { usePrefetchGames } from './usePrefetchGames.js';
import './sportsWidgets.css';

const CLOSE_DELAY_MS = 200;

/**
 * The live games drawer at the screen edge, over the bare player only. `channel` is the playing channel,
 * `onPlay` (channel) plays a picked one, `onPlayChannelName` (name) a channel the details name.
 */
export function LiveGamesSidebar({ activeView, channel, onPlay, onPlayChannelName }) {
  const { t } = useTranslation('widgets');
  const shown = activeView === 'none';
  const { games, loading } = useLiveGames();
  usePrefetchGames(shown, games);
  const [open, setOpen] = useState(false);
  const [detail, setDetail] = useState(null);
  const [linking, setLinking] = useState(false);
  const closeTimer = useRef(null);
  // A click right after the hover that opened the drawer leaves it open.
  const openedByHover = useRef(false);
  useEffect(() => () => clearTimeout(closeTimer.current), []);
  useEscapeKey(() => setOpen(false), { active: open && !detail && !linking });
  const stay = () => clearTimeout(closeTimer.current);
  const leave = () => {
    openedByHover.current = false;
    clearTimeout(closeTimer.current);
    closeTimer.current = setTimeout(() => setOpen(false), CLOSE_DELAY_MS);
  };
  if (!shown) return null;
  const name = channel?.alias || channel?.name || '';
  return (
    <>
      <button
        type="button"
        className="live-games-tab"
        aria-expanded={open}
        onMouseEnter={() => {
          stay();
          if (!open) openedByHover.current = true;
          setOpen(true);
        }}
        onMouseLeave={leave}
        onClick={() => {
          if (openedByHover.current) openedByHover.current = false;
          else setOpen((value) => !value);
        }}
      >
        <span className={`live-games-tab__dot${games.length > 0 ? ' is-pulsing' : ''}`} aria-hidden="true" />
        <span className="live-games-tab__label">{t('sports.liveGames')}</span>
        <span className="live-games-tab__count">{games.length}</span>
      </button>
      {open && (
        <>
          <div className="live-games-backdrop" role="presentation" onClick={() => setOpen(false)} />
          <aside className="live-games-drawer" aria-label={t('sports.liveGames')} onMouseEnter={stay} onMouseLeave={leave}>
            <header className="live-games-drawer__header">
              <h2>{t('sports.liveGames')}</h2>
              <button type="button" aria-label={t('sports.close')} onClick={() => setOpen(false)}>×</button>
            </header>
            {channel && (
              <button type="button" className="live-games-drawer__link" onClick={() => setLinking(true)}>
                {t('sports.linkTitle')}
                <span className="live-games-drawer__channel">{name}</span>
              </button>
            )}
            <LiveGamesList games={games} loading={loading} playingId={channel?.stream_id} onPlay={onPlay} onOpen={setDetail} />
          </aside>
        </>
      )}
      {linking && channel && <LinkTeamDialog channel={channel} onClose={() => setLinking(false)} />}
      {detail && (
        <SportsEventDetail event={detail} look="glass" onClose={() => setDetail(null)} onChannelClick={onPlayChannelName} />
      )}
    </>
  );
}
