import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { LiveGameCard } from './LiveGameCard.jsx';

/** The live games with their league pills; a pill filters the cards. `filter` and `onFilter` may be held outside. */
export function LiveGamesList({ games, loading, playingId, onPlay, onOpen, filter, onFilter, firstCardRef }) {
  const { t } = useTranslation('widgets');
  const [ownFilter, setOwnFilter] = useState('all');
  const chosen = filter ?? ownFilter;
  const choose = onFilter ?? setOwnFilter;
  if (games.length === 0) {
    return (
      <div className="live-games__empty">
        <div className="live-games__empty-icon" aria-hidden="true">{t('sports.emptyIcon')}</div>
        <div className="live-games__empty-title">{t('sports.emptyTitle')}</div>
        <div>{loading ? t('sports.loading') : t('sports.emptyHint')}</div>
      </div>
    );
  }
  const leagues = new Map();
  for (const event of games) {
    const id = event.league?.id ?? '';
    leagues.set(id, { name: event.league?.name ?? id, count: (leagues.get(id)?.count ?? 0) + 1 });
  }
  const shown = chosen === 'all' || !leagues.has(chosen) ? games : games.filter((event) => (event.league?.id ?? '') === chosen);
  return (
    <>
      <div className="live-games__pills" role="group">
        <button type="button" aria-pressed={!leagues.has(chosen)} onClick={() => choose('all')}>
          {t('sports.all')} ({games.length})
        </button>
        {[...leagues.entries()].map(([id, league]) => (
          <button key={id} type="button" aria-pressed={chosen === id} onClick={() => choose(id)}>
            {league.name} ({league.count})
          </button>
        ))}
      </div>
      <div className="live-games__cards">
        {shown.map((event, index) => (
          <LiveGameCard
            key={event.id}
            event={event}
            playingId={playingId}
            onPlay={onPlay}
            onOpen={onOpen}
            cardRef={index === 0 ? firstCardRef : undefined}
          />
        ))}
      </div>
    </>
  );
}
