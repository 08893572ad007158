import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { LineIcon } from '../../kit/icons.jsx';
import { FadeImage, Letter } from './MetaCard.jsx';
import { progressCard, resumePoint } from './watching.js';

const PLAY = 'M7 5l12 7-12 7z';
const CROSS = 'M6 6l12 12M18 6L6 18';

/**
 * A title with watch progress: its next episode or its last one, the
 * progress bar while it lies between 2 and 98 percent. A click looks the
 * title up (a spinner covers the card meanwhile) and opens it at the next,
 * else the last, episode. `onRemove` adds the × button.
 */
export default function ProgressCard({ entry, onResume, onRemove }) {
  const { t } = useTranslation('stremio');
  const [busy, setBusy] = useState(false);
  const card = progressCard(entry);
  const resume = async () => {
    if (busy) return;
    setBusy(true);
    try {
      await onResume(entry, resumePoint(entry));
    } finally {
      setBusy(false);
    }
  };
  let badge = null;
  if (card.badge) {
    badge = t(card.badge.next ? 'page.card.nextBadge' : 'page.card.episodeBadge', { season: card.badge.season, episode: card.badge.episode });
  }
  return (
    <div
      className="strem-card strem-card--progress"
      role="button"
      tabIndex={0}
      aria-label={entry.name}
      aria-busy={busy}
      data-id={entry.id}
      onClick={resume}
      onKeyDown={(event) => {
        if (event.target !== event.currentTarget || (event.key !== 'Enter' && event.key !== ' ')) return;
        event.preventDefault();
        resume();
      }}
    >
      <div className="strem-card__picture">
        <FadeImage src={entry.poster} fallback={<Letter name={entry.name} />} />
        {badge && <span className={`strem-card__badge${card.next ? ' is-next' : ''}`}>{badge}</span>}
        <button
          type="button"
          className="strem-card__play"
          aria-label={t('page.card.play', { name: entry.name })}
          onClick={(event) => {
            event.stopPropagation();
            resume();
          }}
        >
          <LineIcon d={PLAY} size={22} />
        </button>
        {onRemove && (
          <button
            type="button"
            className="strem-card__remove"
            aria-label={t('page.card.removeContinue')}
            title={t('page.card.removeContinue')}
            onClick={(event) => {
              event.stopPropagation();
              onRemove(entry);
            }}
          >
            <LineIcon d={CROSS} size={14} />
          </button>
        )}
        {card.bar && (
          <div className="strem-card__progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={card.percent}>
            <div style={{ width: `${card.percent}%` }} />
          </div>
        )}
        {busy && <div className="strem-card__busy" aria-hidden="true"><span className="strem-spinner" /></div>}
      </div>
      <div className="strem-card__name" title={entry.name}>{entry.name}</div>
      <div className="strem-card__note">
        {card.next ? t('page.card.nextEpisode') : t('page.card.watched', { percent: card.percent })}
      </div>
    </div>
  );
}
