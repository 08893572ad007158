import { useTranslation } from 'react-i18next';
import { Choice, Toggle } from '../../kit/controls.jsx';

const MODES = [['global', 'global'], ['perSource', 'perSource'], ['both', 'both']];

/** The "Favorites" tab: where favourites sit in the sidebar and their order. */
export default function FavoritesTab({
  favoritesMode, onFavoritesModeChange, alwaysSortFavoritesAlphabetically, onAlwaysSortFavoritesAlphabeticallyChange,
}) {
  const { t } = useTranslation('settings');
  // An unknown stored placement is the global one.
  const mode = MODES.some(([value]) => value === favoritesMode) ? favoritesMode : 'global';
  return (
    <section className="theme-card">
      <h4>{t('livetv.favorites.title')}</h4>
      <p className="theme-hint">{t('livetv.favorites.hint')}</p>
      <Choice
        id="livetv-favorites-mode"
        label={t('livetv.favorites.placement')}
        value={mode}
        options={MODES.map(([value, text]) => [value, t(`livetv.favorites.${text}`)])}
        onChange={(value) => onFavoritesModeChange?.(value)}
      />
      <p className="theme-hint">{t('livetv.favorites.placementHint')}</p>
      <Toggle
        id="livetv-favorites-alphabetical"
        label={t('livetv.favorites.alphabetical')}
        hint={t('livetv.favorites.alphabeticalHint')}
        checked={alwaysSortFavoritesAlphabetically}
        onChange={(value) => onAlwaysSortFavoritesAlphabeticallyChange?.(value)}
      />
    </section>
  );
}
