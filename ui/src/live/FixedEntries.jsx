import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import OverflowText from './OverflowText.jsx';
import StripIcon from './stripIcons.jsx';
import { FAVORITES, RECENT, WATCHLIST } from './selection.js';

function Entry({ icon, name, count, selected, onSelect, onMenu }) {
  return (
    <button
      type="button"
      className={`category-item category-fixed${selected ? ' selected' : ''}`}
      aria-pressed={selected}
      onClick={onSelect}
      onContextMenu={(event) => {
        event.preventDefault();
        onMenu({ x: event.clientX, y: event.clientY });
      }}
    >
      <StripIcon name={icon} size={15} className="strip-icon category-fixed-icon" />
      <OverflowText className="category-name">{name}</OverflowText>
      <span className="category-count">{count}</span>
    </button>
  );
}

/**
 * The entries above the tree: All Channels, Favorites, Watchlist, Recently
 * Viewed (each unless hidden) and one per custom group.
 */
function FixedEntries({ shown, counts, customGroups, selection, onSelect, onMenu }) {
  const { t } = useTranslation('live');
  return (
    <div className="category-strip-top">
      {shown.allChannels && (
        <Entry icon="allChannels" name={t('strip.allChannels')} count={counts.allChannels} selected={selection === null}
          onSelect={() => onSelect(null)} onMenu={(position) => onMenu('allChannels', position)} />
      )}
      {shown.favorites && (
        <Entry icon="favorites" name={t('favorites')} count={counts.favorites} selected={selection === FAVORITES}
          onSelect={() => onSelect(FAVORITES)} onMenu={(position) => onMenu('favorites', position)} />
      )}
      {shown.watchlist && (
        <Entry icon="watchlist" name={t('strip.watchlist')} count={counts.watchlist} selected={selection === WATCHLIST}
          onSelect={() => onSelect(WATCHLIST)} onMenu={(position) => onMenu('watchlist', position)} />
      )}
      {shown.recent && (
        <Entry icon="recent" name={t('recentlyViewed')} count={counts.recent} selected={selection === RECENT}
          onSelect={() => onSelect(RECENT)} onMenu={(position) => onMenu('recent', position)} />
      )}
      {customGroups.map((group) => (
        <Entry key={group.group_id} icon="group" name={group.name} count={group.count} selected={selection === group.group_id}
          onSelect={() => onSelect(group.group_id)}
          onMenu={(position) => onMenu('group', position, { groupId: group.group_id, groupName: group.name })} />
      ))}
    </div>
  );
}

export default memo(FixedEntries);
