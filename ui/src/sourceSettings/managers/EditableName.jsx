import { useState } from 'react';

/**
 * A row's name: double-click or the pencil starts editing; Enter or leaving
 * commits, Escape cancels. `onCommit(text)` gets the typed text.
 */
export default function EditableName({ name, initial = name, original, sourceName, editHint, nameHint, resetHint, hasOwnName, disabled, onCommit, onReset }) {
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState('');
  const start = () => {
    if (disabled) return;
    setDraft(initial);
    setEditing(true);
  };
  const commit = () => {
    setEditing(false);
    onCommit(draft);
  };
  if (editing) {
    return (
      <input
        className="manager-name-input"
        type="text"
        value={draft}
        title={nameHint}
        aria-label={nameHint}
        placeholder={sourceName}
        autoFocus
        onChange={(event) => setDraft(event.target.value)}
        onBlur={commit}
        onKeyDown={(event) => {
          event.stopPropagation();
          if (event.key === 'Enter') commit();
          if (event.key === 'Escape') setEditing(false);
        }}
      />
    );
  }
  return (
    <span className="manager-name">
      <span className="manager-name-text" onDoubleClick={start}>{name}</span>
      {original && <span className="manager-name-original">({original})</span>}
      <button type="button" className="manager-icon-btn" title={editHint} aria-label={editHint} disabled={disabled} onClick={start}>✎</button>
      {hasOwnName && (
        <button type="button" className="manager-icon-btn" title={resetHint} aria-label={resetHint} disabled={disabled} onClick={onReset}>↺</button>
      )}
    </span>
  );
}
