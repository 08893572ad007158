import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { SportsIcon } from './TeamLogo.jsx';
import { useAnchoredMenu } from '../../../kit/useAnchoredMenu.js';

const nameOf = (link) => link?.channel_name || link?.stream_id || '';

function BackupMenu({ links, groupRef, onChoose, onClose }) {
  const { t } = useTranslation('sports');
  const { menuRef, place } = useAnchoredMenu(groupRef, onClose);

  return createPortal(
    <div
      ref={menuRef}
      className="sports-backup-menu"
      role="menu"
      style={{ left: place.left, top: place.top }}
      onClick={(event) => event.stopPropagation()}
    >
      <div className="sports-backup-menu-title">{t('hub.backupStreams')} ({links.length})</div>
      {links.map((link, index) => (
        <button key={link.id ?? link.stream_id} type="button" role="menuitem" className="sports-backup-menu-item" onClick={() => onChoose(link)}>
          <span className={`sports-link-badge${index === 0 ? ' primary' : ''}`}>
            {index === 0 ? t('hub.primaryChannel') : t('hub.backupChannel', { num: index })}
          </span>
          <span className="sports-link-name">{nameOf(link)}</span>
        </button>
      ))}
    </div>,
    document.body,
  );
}

/** Plays one of a team's linked channels: the first at once, the others from a menu of backups. */
export function LinkedChannelPlayButton({ links, onPlay }) {
  const { t } = useTranslation('sports');
  const [open, setOpen] = useState(false);
  const groupRef = useRef(null);
  if (!links || links.length === 0) return null;
  const [first] = links;
  const play = (link) => {
    setOpen(false);
    onPlay?.(link);
  };
  return (
    <div
      ref={groupRef}
      className="sports-linked-play"
      onClick={(event) => event.stopPropagation()}
      onKeyDown={(event) => event.stopPropagation()}
    >
      <button type="button" className="sports-linked-play-main" title={`${t('hub.watchOn')}: ${nameOf(first)}`} onClick={() => play(first)}>
        <SportsIcon name="play" size={12} />
        <span className="sports-link-name">{nameOf(first)}</span>
      </button>
      {links.length > 1 && (
        <button
          type="button"
          className={`sports-linked-play-more${open ? ' open' : ''}`}
          title={`${nameOf(first)} (+${links.length - 1} ${t('hub.backupChannels')})`}
          aria-haspopup="menu"
          aria-expanded={open}
          onClick={() => setOpen((shown) => !shown)}
        >
          ▾
        </button>
      )}
      {open && <BackupMenu links={links} groupRef={groupRef} onChoose={play} onClose={() => setOpen(false)} />}
    </div>
  );
}
