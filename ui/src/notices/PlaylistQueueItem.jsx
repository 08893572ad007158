import { useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useTranslation } from 'react-i18next';
import Icon, { LineIcon } from '../kit/icons.jsx';
import { formatResumeTime } from './formatResumeTime.js';

const RESUME_AFTER_SECONDS = 10;
const stopDrag = { onPointerDown: (event) => event.stopPropagation(), onKeyDown: (event) => event.stopPropagation() };


/** One row of the queue panel: drag it to reorder, click it to play it. */
export default function PlaylistQueueItem({ item, index, currentIndex, progress, dropEdge, onPlayItem, onRemove }) {
  const { t } = useTranslation(['player', 'vod']);
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: item.id });
  const current = index === currentIndex;
  const next = currentIndex >= 0 && index === currentIndex + 1;
  const completed = Boolean(progress?.completed);
  const percent = Number(progress?.percent) || 0;
  const watched = Number(progress?.progressSeconds) || 0;
  const showResume = !completed && watched > RESUME_AFTER_SECONDS;
  const classes = ['playlist-queue-item'];
  if (current) classes.push('is-current');
  if (next) classes.push('is-next');
  if (isDragging) classes.push('dragging');
  if (dropEdge) classes.push(`drop-${dropEdge}`);
  const title = String(item.title ?? '');
  const resume = (event) => {
    event.stopPropagation();
    onPlayItem(index);
  };

  return (
    <li
      ref={setNodeRef}
      className={classes.join(' ')}
      style={{ transform: CSS.Transform.toString(transform), transition, opacity: isDragging ? 0.4 : undefined, zIndex: isDragging ? 2 : undefined, touchAction: 'none' }}
      data-id={item.id}
      {...attributes}
      {...listeners}
    >
      <div
        role="button"
        tabIndex={0}
        className="playlist-queue-item__main"
        title={t('player:clickToJump')}
        onClick={() => onPlayItem(index)}
        onKeyDown={(event) => {
          if (event.target !== event.currentTarget || (event.key !== 'Enter' && event.key !== ' ')) return;
          event.preventDefault();
          event.stopPropagation();
          onPlayItem(index);
        }}
      >
        <span className="playlist-queue-item__poster">
          {item.poster ? <img src={item.poster} alt="" loading="lazy" /> : <span aria-hidden="true">{title.charAt(0).toUpperCase()}</span>}
        </span>
        <span className="playlist-queue-item__text">
          <span className="playlist-queue-item__title">
            {title}
            {completed && (
              <span className="playlist-queue-item__watched">
                <LineIcon d="M5 12.5l4.5 4.5L19 7.5" size={13} />
                {t('vod:watched')}
              </span>
            )}
          </span>
          <span className="playlist-queue-item__sub">
            {item.itemType === 'episode' ? t('vod:series') : t('vod:movie')}
            {item.sourceName ? ` · ${item.sourceName}` : ''}
          </span>
          {percent > 0 && !completed && (
            <span className="playlist-queue-item__progress" title={`${Math.round(percent)}%`}>
              <span style={{ width: `${percent}%` }} />
            </span>
          )}
          <span className="playlist-queue-item__chips">
            {showResume && (
              <span
                role="button"
                tabIndex={0}
                className="playlist-queue-item__resume"
                onClick={resume}
                onKeyDown={(event) => {
                  if (event.key !== 'Enter' && event.key !== ' ') return;
                  event.preventDefault();
                  resume(event);
                }}
              >
                {t('vod:resumeFrom', { time: formatResumeTime(watched) })}
              </span>
            )}
            {current && <span className="playlist-queue-item__state">{t('player:currentlyPlaying')}</span>}
            {next && <span className="playlist-queue-item__state is-next">{t('player:nextUp')}</span>}
          </span>
        </span>
      </div>
      <span className="playlist-queue-item__side">
        <span className="playlist-queue-item__number">{index + 1}</span>
        {current ? (
          <span className="playlist-queue-item__dot" title={t('player:currentlyPlaying')} />
        ) : (
          <>
            <button type="button" className="playlist-queue-item__action" title={t('player:jumpToItem')} aria-label={t('player:jumpToItem')} onClick={() => onPlayItem(index)} {...stopDrag}>
              <Icon name="play" />
            </button>
            <button type="button" className="playlist-queue-item__action is-remove" title={t('player:removeFromQueue')} aria-label={t('player:removeFromQueue')} onClick={() => onRemove(index)} {...stopDrag}>
              <Icon name="close" />
            </button>
          </>
        )}
      </span>
    </li>
  );
}
