import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import ContextMenu, { MenuItem } from '../../kit/ContextMenu.jsx';
import { SportsEventDetail, liveStatusText, winningSide } from '../../sports/index.js';
import { readHiddenEvents, tickerPassSeconds, tickerRuns, writeHiddenEvents } from './rules.js';
import { useLiveGames } from './useLiveGames.js';
import './sportsWidgets.css';

const MEASURE_DELAY_MS = 50;
const RESTORE_ZONE_PX = 200;
const ZONE_LEAVE_MS = 200;
const TICKER_LEAVE_MS = 300;

const side = (team) => team?.shortName || team?.name || '';

function TickerItem({ event, onOpen, onMenu }) {
  const { t } = useTranslation('widgets');
  const lead = winningSide(event);
  return (
    <button
      type="button"
      className="sports-ticker__item"
      data-event-id={event.id}
      onClick={() => onOpen(event)}
      onContextMenu={(e) => {
        e.preventDefault();
        onMenu(event, { x: e.clientX, y: e.clientY });
      }}
    >
      <span className="sports-ticker__league">{event.league?.name}</span>
      <span className={lead === 'away' ? 'is-leading' : undefined}>{side(event.awayTeam)} {event.awayScore ?? '-'}</span>
      <span className="sports-ticker__vs">{t('sports.vs')}</span>
      <span className={lead === 'home' ? 'is-leading' : undefined}>{event.homeScore ?? '-'} {side(event.homeTeam)}</span>
      <span className="sports-ticker__status">{liveStatusText(event)}</span>
    </button>
  );
}

/**
 * The live score ticker along the player. `mode` "autohide" shows it with the player controls, "persistent"
 * always; never over a view or an on-demand item. `onPlayChannelName` plays a channel the details name.
 */
export function LiveSportsTicker({ mode, activeView, controlsVisible, onDemand, onPlayChannelName }) {
  const { t } = useTranslation('widgets');
  const { games } = useLiveGames({ enabled: !onDemand });
  const [hidden, setHidden] = useState(readHiddenEvents);
  const [menu, setMenu] = useState(null);
  const [detail, setDetail] = useState(null);
  const [runs, setRuns] = useState(false);
  const [restoreShown, setRestoreShown] = useState(false);
  const trackRef = useRef(null);
  const itemsRef = useRef(null);
  const leaveTimer = useRef(null);

  const hiddenSet = new Set(hidden);
  const shownGames = games.filter((event) => !hiddenSet.has(String(event.id)));
  const visible = activeView === 'none' && !onDemand && shownGames.length > 0
    && (mode === 'persistent' || controlsVisible);
  const signature = shownGames.map((event) => event.id).join(',');

  const measure = useCallback(() => {
    const track = trackRef.current;
    const items = itemsRef.current;
    if (!track || !items) return;
    // A running track draws its items twice; half its width is one set.
    const width = runs ? items.scrollWidth / 2 : items.scrollWidth;
    setRuns(tickerRuns(width, track.clientWidth));
  }, [runs]);
  useLayoutEffect(() => {
    if (!visible) return undefined;
    const timer = setTimeout(measure, MEASURE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [visible, signature, measure]);
  useEffect(() => {
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, [measure]);
  useEffect(() => () => clearTimeout(leaveTimer.current), []);

  const hide = (ids) => {
    writeHiddenEvents(ids);
    setHidden(ids);
  };
  const leaveAfter = (ms) => {
    clearTimeout(leaveTimer.current);
    leaveTimer.current = setTimeout(() => setRestoreShown(false), ms);
  };
  const onPointer = (event) => {
    const box = event.currentTarget.getBoundingClientRect();
    if (box.right - event.clientX <= RESTORE_ZONE_PX) {
      clearTimeout(leaveTimer.current);
      setRestoreShown(true);
    } else if (restoreShown) leaveAfter(ZONE_LEAVE_MS);
  };

  if (!visible && !detail) return null;
  const items = (copy) => shownGames.map((event) => (
    <TickerItem
      key={`${copy}-${event.id}`}
      event={event}
      onOpen={setDetail}
      onMenu={(game, position) => setMenu({ game, position })}
    />
  ));
  return (
    <>
      {visible && (
        <div
          className={`sports-ticker sports-ticker--${mode}`}
          role="region"
          aria-label={t('sports.tickerLabel')}
          onMouseMove={onPointer}
          onMouseLeave={() => leaveAfter(TICKER_LEAVE_MS)}
        >
          <div className="sports-ticker__track" ref={trackRef}>
            <div
              ref={itemsRef}
              className={`sports-ticker__items${runs ? ' is-running' : ''}`}
              style={runs ? { animationDuration: `${tickerPassSeconds(shownGames.length)}s` } : undefined}
            >
              {items('a')}
              {runs && items('b')}
            </div>
          </div>
          {restoreShown && hidden.length > 0 && (
            <button
              type="button"
              className="sports-ticker__restore"
              title={t('sports.restoreTitle')}
              onMouseEnter={() => clearTimeout(leaveTimer.current)}
              onMouseLeave={() => leaveAfter(TICKER_LEAVE_MS)}
              onClick={() => hide([])}
            >
              {t('sports.restore', { count: hidden.length })}
            </button>
          )}
        </div>
      )}
      {menu && (
        <ContextMenu position={menu.position} onClose={() => setMenu(null)} label={t('sports.tickerLabel')}>
          <MenuItem onSelect={() => { hide([...hidden, String(menu.game.id)]); setMenu(null); }}>{t('sports.hideMatch')}</MenuItem>
          {hidden.length > 0 && (
            <MenuItem onSelect={() => { hide([]); setMenu(null); }}>{t('sports.restoreAll')}</MenuItem>
          )}
        </ContextMenu>
      )}
      {detail && (
        <SportsEventDetail event={detail} look="glass" onClose={() => setDetail(null)} onChannelClick={onPlayChannelName} />
      )}
    </>
  );
}
