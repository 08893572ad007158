import { useTranslation } from 'react-i18next';

/** The channel's feed lock and the count of locked channels of its source, with their releases. */
export default function FeedPinBar({ pinnedFeed, feedName, sourcePins, armed, onRelease, onReleaseAll }) {
  const { t } = useTranslation('epg');
  if (!pinnedFeed && !(sourcePins > 0)) return null;
  return (
    <div className="epg-feed-pin-bar">
      {pinnedFeed && (
        <div className="epg-feed-pin-chip">
          <span>{t('editor.feedPinned', { name: feedName })}</span>
          <button type="button" onClick={onRelease}>{t('editor.pins.release')}</button>
        </div>
      )}
      {sourcePins > 0 && (
        <div className="epg-feed-pin-source">
          <span>{t('editor.pins.sourceLocked')} <strong>{sourcePins}</strong></span>
          <button type="button" className={armed ? 'primary' : ''} onClick={onReleaseAll}>
            {t(armed ? 'editor.pins.confirmRelease' : 'editor.pins.releaseAll')}
          </button>
        </div>
      )}
    </div>
  );
}
