// Small pieces the playback, cache and navigation screens share.

/**
 * A labelled number field edited as text; `onCommit` runs when it is left or on
 * Enter, `onEnter` on Enter only.
 */
export function WholeField({ id, label, hint, unit, min, max, value, onChange, onCommit, onEnter }) {
  return (
    <div className="theme-field playback-settings-number">
      <label className="theme-field-label" htmlFor={id}>{label}</label>
      {hint && <small className="theme-hint">{hint}</small>}
      <span className="playback-settings-number-input">
        <input
          id={id}
          type="number"
          min={min}
          max={max}
          step={1}
          value={value}
          onChange={(event) => onChange(event.target.value)}
          onBlur={onCommit}
          onKeyDown={(event) => {
            if (event.key !== 'Enter') return;
            onCommit?.();
            onEnter?.();
          }}
        />
        {unit && <span className="theme-hint">{unit}</span>}
      </span>
    </div>
  );
}

/** The answer of a diagnostic command, as shown text. */
export function DebugBox({ text }) {
  if (text === null || text === undefined) return null;
  return <pre className="playback-settings-debug" data-testid="debug-answer">{text}</pre>;
}
