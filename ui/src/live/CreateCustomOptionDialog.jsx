import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../kit/useEscapeKey.js';
import '../kit/dialog.css';
import './dialogs.css';

const KINDS = [
  { kind: 'group', tab: 'create.groupTab', text: 'create.groupText', placeholder: 'create.groupPlaceholder' },
  { kind: 'playlist', tab: 'create.playlistTab', text: 'create.playlistText', placeholder: 'create.playlistPlaceholder' },
];

// The open dialog; it mounts afresh on every opening, so each starts on the
// group tab with an empty name.
function CreateForm({ onClose, onCreateGroup, onCreatePlaylist }) {
  const { t } = useTranslation('customGroup');
  const [kind, setKind] = useState('group');
  const [name, setName] = useState('');
  const field = useRef(null);
  const chosen = KINDS.find((entry) => entry.kind === kind);
  const trimmed = name.trim();
  useEscapeKey(onClose);
  useEffect(() => {
    field.current?.focus();
  }, [kind]);

  const create = () => {
    if (!trimmed) return;
    (kind === 'group' ? onCreateGroup : onCreatePlaylist)?.(trimmed);
    onClose();
  };

  return (
    <div className="modal-backdrop live-dialog-backdrop" role="presentation" onMouseDown={onClose}>
      <div className="modal live-dialog create-option" role="dialog" aria-modal="true" aria-labelledby="create-option-title"
        onMouseDown={(event) => event.stopPropagation()}>
        <header className="dialog-head">
          <h3 id="create-option-title">{t('create.title')}</h3>
          <button type="button" className="dialog-close" aria-label={t('close')} onClick={onClose}>✕</button>
        </header>
        <div className="create-option-tabs" role="tablist">
          {KINDS.map((entry) => (
            <button key={entry.kind} type="button" role="tab" aria-selected={entry.kind === kind}
              className={`create-option-tab${entry.kind === kind ? ' is-active' : ''}`} onClick={() => setKind(entry.kind)}>
              {t(entry.tab)}
            </button>
          ))}
        </div>
        <p className="create-option-text">{t(chosen.text)}</p>
        <input
          ref={field}
          className="live-dialog-input"
          type="text"
          value={name}
          placeholder={t(chosen.placeholder)}
          aria-label={t(chosen.placeholder)}
          onChange={(event) => setName(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') create();
          }}
        />
        <footer className="live-dialog-foot">
          <button type="button" className="btn-secondary" onClick={onClose}>{t('cancel')}</button>
          <button type="button" className="btn-primary" disabled={!trimmed} onClick={create}>{t('create.create')}</button>
        </footer>
      </div>
    </div>
  );
}

/** Asks for the name of a new custom group or custom playlist and hands it to that kind's creator. */
export default function CreateCustomOptionDialog({ isOpen, onClose, onCreateGroup, onCreatePlaylist }) {
  if (!isOpen) return null;
  return <CreateForm onClose={onClose} onCreateGroup={onCreateGroup} onCreatePlaylist={onCreatePlaylist} />;
}
