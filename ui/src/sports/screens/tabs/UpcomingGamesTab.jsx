import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { formatGameDay } from '../../records/events.js';
import { useUpcomingGames } from '../../live/useUpcomingGames.js';
import { GameCardGrid } from './GameCardGrid.jsx';
import { GameCardSkeletons } from '../cards/GameCardSkeleton.jsx';
import { SportsIcon } from '../cards/TeamLogo.jsx';
import { GameDetailModal } from '../detail/GameDetailModal.jsx';
import { groupByDay } from './grouping.js';
import { useEnabledLeagues } from './LiveScoresTab.jsx';
import './tabs.css';
import '../../../kit/select.css';

const DAY_CHOICES = [1, 3, 7, 14];

/** The scheduled games of the next days, one section per day. */
export function UpcomingGamesTab({ onSearchChannels, onPlayChannel }) {
  const { t } = useTranslation('sports');
  const { leagues, loaded } = useEnabledLeagues();
  const [daysAhead, setDaysAhead] = useState(3);
  const [openEvent, setOpenEvent] = useState(null);
  const { events, loading, error, refresh } = useUpcomingGames({ daysAhead, leagues, enabled: loaded });

  let body;
  if (loading && events.length === 0) body = <div className="sports-card-grid"><GameCardSkeletons /></div>;
  else if (error) {
    body = (
      <div className="sports-tab-message">
        <p>{error}</p>
        <button type="button" className="sports-button primary" onClick={refresh}>{t('common:retry')}</button>
      </div>
    );
  } else if (events.length === 0) {
    body = (
      <div className="sports-tab-message">
        <SportsIcon name="tv" size={40} />
        <h3>{t('hub.noUpcomingGames')}</h3>
        <p>{t('hub.noGamesScheduled', { count: daysAhead })}</p>
      </div>
    );
  } else {
    body = groupByDay(events).map((group) => (
      <section key={group.key} className="sports-tab-group">
        <h3 className="sports-tab-group-title">
          {formatGameDay(group.day)} <span className="sports-muted">{t('hub.gameCount', { count: group.events.length })}</span>
        </h3>
        <GameCardGrid events={group.events} onOpen={setOpenEvent} onSearchChannels={onSearchChannels} onPlayChannel={onPlayChannel} />
      </section>
    ));
  }

  return (
    <div className="sports-tab sports-upcoming-tab">
      <div className="sports-tab-header">
        <h2 className="sports-tab-title">{t('hub.upcomingGames')}</h2>
        <label className="sports-tab-days">
          {t('hub.showGamesFor')}
          <select className="kit-select" value={daysAhead} onChange={(e) => setDaysAhead(Number(e.target.value))}>
            {DAY_CHOICES.map((days) => (
              <option key={days} value={days}>{days === 1 ? t('time:today') : t('hub.nextDays', { count: days })}</option>
            ))}
          </select>
        </label>
      </div>
      <div className="sports-tab-body">{body}</div>
      {openEvent && <GameDetailModal event={openEvent} onClose={() => setOpenEvent(null)} onChannelClick={onSearchChannels} />}
    </div>
  );
}
