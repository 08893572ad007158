import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { RAIL_LETTERS, compactCount } from './geometry.js';

/**
 * The letters "#" and A–Z beside a name-sorted grid: `firstIndex` maps a
 * letter to its first item; pressing or dragging over a letter jumps there.
 * `current` is the letter of the first visible item.
 */
export default function AlphabetRail({ firstIndex, current, count, onJump }) {
  const { t } = useTranslation('vod');
  const dragging = useRef(false);
  const jump = (letter) => {
    const index = firstIndex.get(letter);
    if (index !== undefined) onJump(index);
  };
  const letterAt = (event) => event.target?.closest?.('[data-letter]')?.getAttribute('data-letter')
    ?? document.elementFromPoint?.(event.clientX, event.clientY)?.closest?.('[data-letter]')?.getAttribute('data-letter');
  return (
    <nav
      className="alphabet-rail"
      aria-label={t('browser.grid.sortName')}
      onPointerDown={(event) => {
        dragging.current = true;
        event.currentTarget.setPointerCapture?.(event.pointerId);
        const letter = letterAt(event);
        if (letter) jump(letter);
      }}
      onPointerMove={(event) => {
        if (!dragging.current) return;
        const letter = document.elementFromPoint?.(event.clientX, event.clientY)?.closest?.('[data-letter]')?.getAttribute('data-letter');
        if (letter) jump(letter);
      }}
      onPointerUp={() => { dragging.current = false; }}
      onPointerCancel={() => { dragging.current = false; }}
    >
      <span className="alphabet-rail__count">{compactCount(count)}</span>
      {RAIL_LETTERS.map((letter) => {
        const enabled = firstIndex.has(letter);
        return (
          <button
            key={letter}
            type="button"
            data-letter={letter}
            className={`alphabet-rail__letter${letter === current ? ' is-current' : ''}`}
            disabled={!enabled}
            aria-label={t('browser.grid.jumpTo', { letter })}
            onClick={() => jump(letter)}
          >
            {letter}
          </button>
        );
      })}
    </nav>
  );
}
