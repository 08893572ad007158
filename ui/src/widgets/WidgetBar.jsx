import { CustomGroupWidget, FavoritesWidget, RecentWidget } from './ChannelWidgets.jsx';
import { WhatsNextWidget } from './WhatsNextWidget.jsx';
import { CUSTOM_PREFIX } from './choices.js';
import './widgets.css';

/**
 * The bar of widgets over the playing channel, in `keys` order. `context`: `controlsVisible`, `activeView`,
 * `onDemand`, `channel` (the playing one), `onPlay` (channel); `onMove` (key, -1 or +1); `clean` for the clean
 * player-controls design.
 */
export function WidgetBar({ keys, context, onMove, clean = false }) {
  const common = {
    controlsVisible: context.controlsVisible,
    activeView: context.activeView,
    onDemand: context.onDemand,
    currentStreamId: context.channel?.stream_id ?? null,
    onPlay: context.onPlay,
  };
  return (
    <div className={`home-widget-bar${clean ? ' is-clean' : ''}`}>
      {keys.map((key, index) => {
        const moves = {
          onMoveLeft: index > 0 ? () => onMove(key, -1) : undefined,
          onMoveRight: index < keys.length - 1 ? () => onMove(key, 1) : undefined,
        };
        if (key === 'recent') return <RecentWidget key={key} {...common} {...moves} />;
        if (key === 'favorites') return <FavoritesWidget key={key} {...common} {...moves} />;
        if (key === 'whats-next') return <WhatsNextWidget key={key} {...common} channel={context.channel} {...moves} />;
        if (key.startsWith(CUSTOM_PREFIX)) {
          return <CustomGroupWidget key={key} groupId={key.slice(CUSTOM_PREFIX.length)} {...common} {...moves} />;
        }
        return null;
      })}
    </div>
  );
}
