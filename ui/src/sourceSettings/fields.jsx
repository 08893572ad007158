// Small labelled inputs of the source editor.
import { useState } from 'react';

export function TextField({ id, label, value, onChange, type = 'text', placeholder, onPaste, readOnly, children, after }) {
  return (
    <div className="source-field">
      <label htmlFor={id}>{label}</label>
      <div className="source-field-row">
        <input
          id={id}
          type={type}
          value={value}
          placeholder={placeholder}
          readOnly={readOnly}
          autoComplete="off"
          spellCheck={false}
          onPaste={onPaste}
          onChange={(event) => onChange?.(event.target.value)}
        />
        {children}
      </div>
      {after}
    </div>
  );
}

export function PlainWarning({ show, text }) {
  return show ? <p className="source-warning" role="note">{text}</p> : null;
}

/**
 * A list of texts with a field to add one and a button to remove each. The
 * text typed but not added yet is the caller's when it passes `pending` and
 * `onPending`.
 */
export function TextList({ idPrefix, items, onChange, placeholder, addLabel, removeLabel, extra, pending, onPending }) {
  return (
    <div className="source-list-field">
      {items.map((item, index) => (
        <div key={`${item}-${index}`} className="source-list-entry">
          <span className="source-list-text">{item}</span>
          {extra?.(item, index)}
          <button type="button" className="btn-secondary source-small-btn" onClick={() => onChange(items.filter((_, i) => i !== index))}>{removeLabel}</button>
        </div>
      ))}
      <AddRow
        idPrefix={idPrefix}
        placeholder={placeholder}
        addLabel={addLabel}
        value={pending}
        onValue={onPending}
        onAdd={(value) => onChange([...items, value])}
      />
    </div>
  );
}

function AddRow({ idPrefix, placeholder, addLabel, onAdd, value: given, onValue }) {
  const [own, setOwn] = useState('');
  const controlled = onValue !== undefined;
  const value = controlled ? given ?? '' : own;
  const setValue = controlled ? onValue : setOwn;
  const submit = () => {
    const trimmed = value.trim();
    if (!trimmed) return;
    onAdd(trimmed);
    setValue('');
  };
  return (
    <div className="source-field-row">
      <input
        id={`${idPrefix}-new`}
        type="text"
        value={value}
        placeholder={placeholder}
        autoComplete="off"
        spellCheck={false}
        onChange={(event) => setValue(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            submit();
          }
        }}
      />
      <button type="button" className="btn-secondary source-small-btn" onClick={submit}>{addLabel}</button>
    </div>
  );
}
