import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { libraryAccess } from '../library/access/index.js';

const isFavorite = (channel) => channel?.is_favorite === true || channel?.is_favorite === 1 || channel?.is_favorite === '1';

/** ★ or ☆: flips at once, stores the flag, and flips back when storing fails. */
export default function FavoriteStar({ channel, onToggle }) {
  const { t } = useTranslation('epg');
  const [on, setOn] = useState(isFavorite(channel));
  useEffect(() => setOn(isFavorite(channel)), [channel]);
  const toggle = async (event) => {
    event.stopPropagation();
    const next = !on;
    setOn(next);
    try {
      await libraryAccess.setChannelFavorite(channel.stream_id, next);
      onToggle?.(channel, next);
    } catch {
      setOn(!next);
    }
  };
  return (
    <button
      type="button"
      className={`favorite-star${on ? ' active' : ''}`}
      title={t(on ? 'removeFavorite' : 'addFavorite')}
      aria-pressed={on}
      onClick={toggle}
    >
      {on ? '★' : '☆'}
    </button>
  );
}
