import { useTranslation } from 'react-i18next';
import LetterJumper from './LetterJumper.jsx';
import { RESOLUTION_FILTERS } from './resolutionFilter.js';

/**
 * The guide's tools: hour steps (grid only), the category, the resolution and
 * catch-up filters, the letter jumper and the short-guide progress.
 */
export default function GuideToolbar({
  time, hourSteps = true, categoryName, resolution, onResolution, catchupOnly, onCatchupOnly, letterChannels, onJump,
  shortGuide,
}) {
  const { t } = useTranslation('epg');
  return (
    <>
      {hourSteps && (
        <>
          <button type="button" onClick={time.goBack} title={t('earlier')}>‹</button>
          <button type="button" onClick={time.goToNow} disabled={time.isAtNow}>{t('now')}</button>
          <button type="button" onClick={time.goForward} title={t('later')}>›</button>
        </>
      )}
      <span className="guide-toolbar-category">{categoryName}</span>
      {onResolution && (
        <div className="guide-resolution-filter" role="group" aria-label={t('resolutionFilter')}>
          {RESOLUTION_FILTERS.map((value) => (
            <button
              key={value}
              type="button"
              className={value === resolution ? 'active' : undefined}
              aria-pressed={value === resolution}
              onClick={() => onResolution(value)}
            >
              {t(`resolution.${value}`)}
            </button>
          ))}
        </div>
      )}
      {onCatchupOnly && (
        <label className="guide-catchup-filter">
          <input type="checkbox" checked={catchupOnly} onChange={(event) => onCatchupOnly(event.target.checked)} />
          {t('onlyCatchup')}
        </label>
      )}
      {letterChannels && <LetterJumper channels={letterChannels} onJump={onJump} />}
      {shortGuide && (
        <span className="guide-short-epg-status" role="status">
          <span className="guide-spinner" aria-hidden="true" />
          {t('shortEpgProgress', { completed: shortGuide.completed, total: shortGuide.total })}
        </span>
      )}
    </>
  );
}
