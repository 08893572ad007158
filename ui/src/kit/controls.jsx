// Small labelled controls shared by the appearance screens.
import { parseColour } from '../theme/colour.js';

export function Toggle({ label, hint, checked, onChange, id, disabled = false }) {
  return (
    <label className={`theme-toggle${disabled ? ' is-disabled' : ''}`} htmlFor={id}>
      <input id={id} type="checkbox" disabled={disabled} checked={Boolean(checked)} onChange={(event) => onChange(event.target.checked)} />
      <span className="theme-toggle-text">
        <span>{label}</span>
        {hint && <small className="theme-hint">{hint}</small>}
      </span>
    </label>
  );
}

export function Slider({ label, value, min, max, step = 1, unit = '', scale = 1, onChange }) {
  const shown = Math.round(Number(value) * scale * 100) / 100;
  return (
    <label className="theme-slider">
      <span className="theme-field-label">{label}<output>{`${shown}${unit}`}</output></span>
      <input
        type="range"
        min={min * scale}
        max={max * scale}
        step={step * scale}
        value={shown}
        onChange={(event) => onChange(Number(event.target.value) / scale)}
      />
    </label>
  );
}

export function ColourPicker({ label, value, onChange }) {
  return (
    <label className="theme-colour">
      <input type="color" value={parseColour(value)?.hex ?? '#ffffff'} onChange={(event) => onChange(event.target.value)} />
      <span>{label}</span>
    </label>
  );
}

export function Choice({ label, value, options, onChange, id }) {
  return (
    <div className="theme-field">
      <label className="theme-field-label" htmlFor={id}>{label}</label>
      <select id={id} value={value} onChange={(event) => onChange(event.target.value)}>
        {options.map(([optionValue, optionLabel]) => <option key={optionValue} value={optionValue}>{optionLabel}</option>)}
      </select>
    </div>
  );
}

/** A button that opens a file chooser and hands over the chosen file. */
export function FileButton({ label, accept, onFile, className = '' }) {
  return (
    <label className={`btn-secondary ${className}`.trim()}>
      {label}
      <input
        type="file"
        accept={accept}
        hidden
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = '';
          if (file) onFile(file);
        }}
      />
    </label>
  );
}
