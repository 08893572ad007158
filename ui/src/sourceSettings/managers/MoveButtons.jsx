import { useTranslation } from 'react-i18next';

/** ↑↑, ↑ and ↓ of a reorderable row. */
export default function MoveButtons({ onTop, onUp, onDown, canUp, canDown }) {
  const { t } = useTranslation('common');
  return (
    <span className="manager-move">
      <button type="button" className="manager-icon-btn" title={t('moveToTop')} aria-label={t('moveToTop')} disabled={!canUp} onClick={onTop}>⤒</button>
      <button type="button" className="manager-icon-btn" title={t('moveUp')} aria-label={t('moveUp')} disabled={!canUp} onClick={onUp}>↑</button>
      <button type="button" className="manager-icon-btn" title={t('moveDown')} aria-label={t('moveDown')} disabled={!canDown} onClick={onDown}>↓</button>
    </span>
  );
}
