import { useTranslation } from 'react-i18next';
import { toEpochMs, useNextProgram } from '../epg/index.js';
import { useEpgClockFormat } from '../uiState/uiStore.js';
import { WidgetFrame } from './WidgetShell.jsx';

/** A programme's start and end as hours and minutes on the guide's clock, joined by " – ". */
export function programmeSpan(programme, clockFormat, language) {
  const format = new Intl.DateTimeFormat(language || undefined, {
    hour: '2-digit', minute: '2-digit', hour12: clockFormat !== '24h',
  });
  return `${format.format(new Date(toEpochMs(programme.start)))} – ${format.format(new Date(toEpochMs(programme.end)))}`;
}

/** What comes next on the playing channel. */
export function WhatsNextWidget({ channel, activeView, controlsVisible, onDemand, onMoveLeft, onMoveRight }) {
  const { t, i18n } = useTranslation('widgets');
  const clockFormat = useEpgClockFormat();
  const next = useNextProgram(channel?.stream_id ?? null);
  if (activeView !== 'none' || !controlsVisible || onDemand || !channel) return null;
  return (
    <WidgetFrame name="whats-next" title={t('whatsNextTitle')} onMoveLeft={onMoveLeft} onMoveRight={onMoveRight}>
      <div className="home-widget__next">
        <div className="home-widget__name">{channel.alias || channel.name}</div>
        {next ? (
          <>
            <div className="home-widget__next-title">{next.title}</div>
            <div className="home-widget__detail">{programmeSpan(next, clockFormat, i18n.language)}</div>
            {next.description && <p className="home-widget__next-description">{next.description}</p>}
          </>
        ) : <div className="home-widget__detail">{t('noUpcoming')}</div>}
      </div>
    </WidgetFrame>
  );
}
