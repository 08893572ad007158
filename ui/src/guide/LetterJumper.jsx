import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { channelLetterKey } from './layout.js';

export const LETTERS = ['#', ...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'];

/** Index of the first channel under each letter key of its shown name. */
export function firstIndexByLetter(channels) {
  const first = new Map();
  channels.forEach((channel, index) => {
    const key = channelLetterKey(channel.alias || channel.name);
    if (!first.has(key)) first.set(key, index);
  });
  return first;
}

/** "A-Z": a menu of letters; choosing one brings the first channel starting with it to the top. */
export default function LetterJumper({ channels, onJump }) {
  const { t } = useTranslation('epg');
  const [open, setOpen] = useState(false);
  const first = useMemo(() => firstIndexByLetter(channels), [channels]);
  return (
    <div className="guide-letter-jumper" onMouseEnter={() => setOpen(true)} onMouseLeave={() => setOpen(false)}>
      <button type="button" title={t('jumpToLetterHint')} aria-expanded={open} onClick={() => setOpen(true)}>
        {t('letterJumper')}
      </button>
      {open && (
        <div className="guide-letter-menu" role="menu">
          {LETTERS.map((letter) => {
            const index = first.get(letter);
            const enabled = index !== undefined;
            return (
              <button
                key={letter}
                type="button"
                role="menuitem"
                disabled={!enabled}
                title={enabled ? t('jumpToLetter', { letter }) : t('noChannelsStartingWith', { letter })}
                onClick={() => {
                  setOpen(false);
                  onJump(index);
                }}
              >
                {letter}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
