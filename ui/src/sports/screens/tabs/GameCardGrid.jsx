import { GameCard } from '../cards/GameCard.jsx';

/** One group's games as cards: a card opens its game, its channel buttons search or play. */
export function GameCardGrid({ events, onOpen, onSearchChannels, onPlayChannel }) {
  return (
    <div className="sports-card-grid">
      {events.map((event) => (
        <GameCard
          key={`${event.league?.id}:${event.id}`}
          event={event}
          onClick={onOpen}
          onChannelClick={onSearchChannels}
          onSearchTeams={onSearchChannels}
          onPlayChannel={onPlayChannel}
        />
      ))}
    </div>
  );
}
