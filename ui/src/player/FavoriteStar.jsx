import { useTranslation } from 'react-i18next';
import { libraryAccess } from '../library/access/index.js';
import { useFavoriteOverrides } from './favoriteOverrides.js';
import './metadataBadge.css';

const writeFavorite = (streamId, on) => libraryAccess.setChannelFavorite(streamId, on);

/** The favourite mark of a channel; a click toggles it and undoes the change when the write fails. */
export default function FavoriteStar({ streamId, isFavorite = false, onToggle, setFavorite = writeFavorite, className = '' }) {
  const { t } = useTranslation('player');
  const override = useFavoriteOverrides((state) => state.overrides[streamId]);
  const setOverride = useFavoriteOverrides((state) => state.setOverride);
  const shown = override ?? Boolean(isFavorite);

  const toggle = async (event) => {
    event.stopPropagation();
    event.preventDefault();
    const next = !shown;
    setOverride(streamId, next);
    try {
      if (!(await setFavorite(streamId, next))) throw new Error(`no channel ${streamId}`);
      onToggle?.(next);
    } catch {
      setOverride(streamId, override);
    }
  };

  return (
    <button
      type="button"
      className={`favorite-star${shown ? ' on' : ''} ${className}`.trim()}
      title={t(shown ? 'removeFromFavorites' : 'addToFavorites')}
      aria-label={t(shown ? 'removeFromFavorites' : 'addToFavorites')}
      aria-pressed={shown}
      onClick={toggle}
    >
      {shown ? '★' : '☆'}
    </button>
  );
}
