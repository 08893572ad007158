import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import Icon from '../kit/icons.jsx';
import ContextMenu, { MenuItem } from '../kit/ContextMenu.jsx';

export const ASPECT_CHOICES = Object.freeze(['fit', 'fill', 'stretch', '16:9', '4:3']);
// Text keys of the choices (a colon would read as a namespace).
const ASPECT_KEYS = Object.freeze({ fit: 'fit', fill: 'fill', stretch: 'stretch', '16:9': 'wide', '4:3': 'classic' });
const aspectKey = (choice) => `aspect.${ASPECT_KEYS[choice] ?? 'fit'}`;
const OBJECT_FIT = Object.freeze({ fit: 'contain', fill: 'cover', stretch: 'fill', '16:9': 'contain', '4:3': 'contain' });

/** The video element's object-fit for a picture shape. */
export const objectFitOf = (aspect) => OBJECT_FIT[aspect] ?? 'contain';

/** The aspect drop-down of a cell's control bar. */
export function AspectMenu({ value, onChange }) {
  const { t } = useTranslation('multiview');
  const [open, setOpen] = useState(false);
  const label = t(aspectKey(value));
  return (
    <div className="mv-aspect">
      <button type="button" className="mv-control" title={t('aspectTitle', { label })} onClick={() => setOpen((on) => !on)}>
        {label}
      </button>
      {open && (
        <div className="mv-aspect-menu" role="menu">
          {ASPECT_CHOICES.map((choice) => (
            <button
              key={choice}
              type="button"
              role="menuitemradio"
              aria-checked={choice === value}
              className={`mv-aspect-item${choice === value ? ' is-current' : ''}`}
              onClick={() => {
                setOpen(false);
                onChange(choice);
              }}
            >
              {t(aspectKey(choice))}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

/**
 * A viewer's control bar: slot number, name, mute, volume, play/pause,
 * aspect, reload and stop. Clicks stay in the bar (a click on the cell swaps).
 */
export function CellControls({
  slotLabel, name, muted, volume, maxVolume = 100, paused, aspect, onToggleMute, onVolume, onTogglePause, onAspect,
  onReload, onStop,
}) {
  const { t } = useTranslation('multiview');
  return (
    <div className="mv-controls" onClick={(event) => event.stopPropagation()}>
      <span className="mv-slot-number">{slotLabel}</span>
      <span className="mv-name" title={name}>{name}</span>
      <button type="button" className="mv-control" title={muted ? t('unmute') : t('mute')} onClick={onToggleMute}>
        <Icon name={muted ? 'muted' : 'volume'} size={14} />
      </button>
      <input
        type="range"
        className="mv-volume"
        min={0}
        max={maxVolume}
        value={volume}
        title={t('volumeTitle', { volume })}
        aria-label={t('volumeTitle', { volume })}
        onChange={(event) => onVolume(Number(event.target.value))}
      />
      <button type="button" className="mv-control" title={paused ? t('play') : t('pause')} onClick={onTogglePause}>
        <Icon name={paused ? 'play' : 'pause'} size={14} />
      </button>
      <AspectMenu value={aspect} onChange={onAspect} />
      <button type="button" className="mv-control" title={t('reloadStream')} onClick={onReload}>
        <Icon name="replay" size={14} />
      </button>
      <button type="button" className="mv-control" title={t('stop')} onClick={onStop}>
        <Icon name="stop" size={14} />
      </button>
    </div>
  );
}

/** The right-click menu of a viewer. */
export function CellMenu({ position, name, onPlay, onPause, onReload, onStop, onClose }) {
  const { t } = useTranslation('multiview');
  const pick = (action) => () => {
    onClose();
    action();
  };
  return (
    <ContextMenu position={position} title={name} onClose={onClose} className="mv-cell-menu">
      <MenuItem onSelect={pick(onPlay)}>{t('menuPlay')}</MenuItem>
      <MenuItem onSelect={pick(onPause)}>{t('menuPause')}</MenuItem>
      <MenuItem onSelect={pick(onReload)}>{t('menuReload')}</MenuItem>
      <MenuItem onSelect={pick(onStop)} danger>{t('menuStop')}</MenuItem>
    </ContextMenu>
  );
}

/** The mute and volume rules both cells share: unmuting at 0 sets 100, raising the volume unmutes. */
export function useCellAudio(apply) {
  const [muted, setMuted] = useState(true);
  const [volume, setVolume] = useState(100);
  const reset = useCallback(() => {
    setMuted(true);
    setVolume(100);
  }, []);
  return {
    muted,
    volume,
    reset,
    toggleMute() {
      const next = !muted;
      setMuted(next);
      apply({ muted: next });
      if (!next && volume === 0) {
        setVolume(100);
        apply({ volume: 100 });
      }
    },
    changeVolume(value) {
      setVolume(value);
      apply({ volume: value });
      if (value > 0 && muted) {
        setMuted(false);
        apply({ muted: false });
      }
    },
  };
}
