import { useTranslation } from 'react-i18next';
import VodGrid from './VodGrid.jsx';
import { cardGeometry } from './geometry.js';
import { listScrollKey } from './scrollMemory.js';

export const RECENT_COLUMN_MIN = 164;
export const RECENT_GAPS = { column: 8, row: 12 };

/** The recently watched items of a type as a grid; each card can be taken off the list. */
export default function VodRecentView({ type, items, loading, card, onRemove }) {
  const { t } = useTranslation('vod');
  if (items.length === 0 && !loading) {
    return (
      <div className="vod-empty">
        <h3>{t('browser.recent.empty')}</h3>
        <p>{t('browser.recent.emptyHint')}</p>
      </div>
    );
  }
  return (
    <section className="vod-list-view">
      <header className="vod-browse__toolbar">
        <div className="vod-browse__heading">
          <h2>{t('browser.home.recentlyWatched')}</h2>
          <span className="vod-browse__count">{t('browser.grid.itemCount', { count: items.length })}</span>
        </div>
      </header>
      <div className="vod-browse__grid">
        <VodGrid
          items={items}
          getKey={(item) => item.stream_id ?? item.series_id}
          cellWidth={RECENT_COLUMN_MIN}
          heightFor={(width) => cardGeometry(width).cardHeight}
          gap={RECENT_GAPS.column}
          rowGap={RECENT_GAPS.row}
          stretch
          scrollKey={listScrollKey(type, 'recent')}
          renderItem={(item, index, width) => card(item, index, cardGeometry(width), width, {
            percent: item._percent, episode: item._episode, onRemove, removeLabel: t('browser.recent.remove'),
          })}
        />
      </div>
    </section>
  );
}
