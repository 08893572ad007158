/** A grey stand-in with a game card's layout, drawn while a list loads. */
export function GameCardSkeleton() {
  return (
    <div className="sports-game-card sports-card-skeleton" aria-hidden="true">
      <div className="sports-skeleton-line league" />
      <div className="sports-skeleton-line badge" />
      <div className="sports-card-teams">
        <div className="sports-card-team"><span className="sports-skeleton-avatar" /><span className="sports-skeleton-line name" /></div>
        <div className="sports-card-score"><span className="sports-skeleton-line score" /></div>
        <div className="sports-card-team"><span className="sports-skeleton-avatar" /><span className="sports-skeleton-line name" /></div>
      </div>
      <div className="sports-skeleton-line footer" />
    </div>
  );
}

/** The six stand-ins of a loading list. */
export function GameCardSkeletons({ count = 6 }) {
  return Array.from({ length: count }, (_, i) => <GameCardSkeleton key={i} />);
}
