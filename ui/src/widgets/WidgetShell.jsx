import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useKeepVisible } from './useKeepVisible.js';

/** Whether a bar widget draws itself: over the bare player, with the controls shown, entries and a live item. */
export const widgetDrawn = ({ activeView, controlsVisible, onDemand }, count) => activeView === 'none'
  && Boolean(controlsVisible) && !onDemand && count > 0;

function Header({ title, onMoveLeft, onMoveRight }) {
  const { t } = useTranslation('widgets');
  return (
    <div className="home-widget__header">
      <span className="home-widget__title">{title}</span>
      <span className="home-widget__moves">
        <button type="button" className="home-widget__move" disabled={!onMoveLeft} onClick={onMoveLeft}
          title={t('moveLeft')} aria-label={t('moveLeft')}>‹</button>
        <button type="button" className="home-widget__move" disabled={!onMoveRight} onClick={onMoveRight}
          title={t('moveRight')} aria-label={t('moveRight')}>›</button>
      </span>
    </div>
  );
}

/** A widget's frame: its header with the move buttons and its body. */
export function WidgetFrame({ name, title, onMoveLeft, onMoveRight, children }) {
  return (
    <section className={`home-widget home-widget--${name}`} aria-label={title}>
      <Header title={title} onMoveLeft={onMoveLeft} onMoveRight={onMoveRight} />
      {children}
    </section>
  );
}

/**
 * A widget's channel list. `entries` are {key, streamId, name, detail, title}; `renderDetail` (entry) may draw
 * the second line itself. The playing channel is marked and kept in view; Enter or Space choose an entry.
 */
export function ChannelList({ entries, currentStreamId, onChoose, renderDetail }) {
  const listRef = useRef(null);
  const currentIndex = entries.findIndex((entry) => String(entry.streamId) === String(currentStreamId ?? ''));
  const onScroll = useKeepVisible(listRef, {
    channelKey: currentStreamId ?? null,
    contentKey: entries.map((entry) => entry.key).join('\n'),
    currentIndex,
    count: entries.length,
  });
  return (
    <ul className="home-widget__list" ref={listRef} onScroll={onScroll}>
      {entries.map((entry, index) => {
        const playing = index === currentIndex;
        return (
          <li
            key={entry.key}
            data-row-index={index}
            className={`home-widget__row${playing ? ' is-playing' : ''}`}
            aria-current={playing ? 'true' : undefined}
            role="button"
            tabIndex={0}
            title={entry.title}
            onClick={() => onChoose(entry)}
            onKeyDown={(event) => {
              if (event.key !== 'Enter' && event.key !== ' ') return;
              event.preventDefault();
              onChoose(entry);
            }}
          >
            <span className="home-widget__name">{entry.name}</span>
            {renderDetail ? renderDetail(entry) : entry.detail && <span className="home-widget__detail">{entry.detail}</span>}
          </li>
        );
      })}
    </ul>
  );
}
