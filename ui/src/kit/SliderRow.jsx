import { useId } from 'react';

/**
 * A settings row with a range slider: the label with the value as shown
 * (`display`, else the value itself), an optional hint under it, and
 * `onChange` with the slider's position as a decimal number.
 */
export default function SliderRow({
  label, hint, min, max, step = 1, value, display, onChange, id,
}) {
  const generated = useId();
  const inputId = id ?? generated;
  return (
    <div className="theme-slider slider-row">
      <div className="theme-field-label">
        <label htmlFor={inputId}>{label}</label>
        <output>{display ?? value}</output>
      </div>
      {hint && <small className="theme-hint">{hint}</small>}
      <input
        id={inputId}
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(event) => onChange(Number.parseFloat(event.target.value))}
      />
    </div>
  );
}
