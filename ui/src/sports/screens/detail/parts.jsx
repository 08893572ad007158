import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEpgClockFormat } from '../../../uiState/uiStore.js';
import { formatGameDayTime } from '../../records/events.js';

/** An image that hides itself when it fails to load. */
export function HidingImage({ src, className }) {
  const [failed, setFailed] = useState(null);
  if (!src || failed === src) return null;
  return <img className={className} src={src} alt="" onError={() => setFailed(src)} />;
}

export function Spinner() {
  return <div className="sports-detail-loading"><span className="sports-spinner" aria-hidden="true" /></div>;
}

export function Unavailable({ text }) {
  return <p className="sports-detail-empty">{text}</p>;
}

export function useDayTime(date) {
  const clockFormat = useEpgClockFormat();
  return formatGameDayTime(date, clockFormat);
}

/** "Watch on": one button per broadcast channel of the event. */
export function WatchOn({ event, onChannelClick }) {
  const { t } = useTranslation('sports');
  const channels = event.channels ?? [];
  if (channels.length === 0) return null;
  return (
    <section className="sports-detail-section">
      <h4>{t('hub.watchOn')}</h4>
      <div className="sports-detail-channels">
        {channels.map((channel, index) => (
          <button key={`${channel.name}-${index}`} type="button" className="sports-channel-pill" onClick={() => onChannelClick?.(channel.name)}>
            {channel.name}
            {channel.country && <span className="sports-muted">{channel.country}</span>}
          </button>
        ))}
      </div>
    </section>
  );
}

/** The tab row of the team-sport and rugby layouts (English titles). */
export function DetailTabs({ tabs, selected, onSelect }) {
  return (
    <div className="sports-detail-tabs" role="tablist">
      {tabs.map(([id, label]) => (
        <button key={id} type="button" role="tab" aria-selected={selected === id} className={selected === id ? 'active' : ''} onClick={() => onSelect(id)}>
          {label}
        </button>
      ))}
    </div>
  );
}

/** The title bar of the fight-card, race, golf and tennis layouts. */
export function EventTitleBar({ event }) {
  const dayTime = useDayTime(event.startTime);
  return (
    <div className="sports-detail-titlebar">
      <h3>{event.title}</h3>
      <div className="sports-detail-titlebar-meta">
        {event.status === 'live' && <span className="sports-live-badge">LIVE</span>}
        <span>{dayTime}</span>
        {event.venue && <span className="sports-muted">{event.venue}</span>}
      </div>
    </div>
  );
}

/** A number in the page language's digit grouping. */
export function useGrouped() {
  const { i18n } = useTranslation();
  return (value) => new Intl.NumberFormat(i18n.language || undefined).format(value);
}
