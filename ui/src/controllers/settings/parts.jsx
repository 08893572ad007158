// Small pieces the Controllers tab's sections share.
import { useId } from 'react';

export function Section({ title, description, action = null, pill = null, children, className = '' }) {
  const headingId = useId();
  return (
    <section className={`controllers-section ${className}`.trim()} aria-labelledby={headingId}>
      <header className="controllers-section-header">
        <div className="controllers-section-title">
          <h3 id={headingId}>{title}</h3>
          {pill}
        </div>
        {action}
      </header>
      {description && <p className="controllers-hint">{description}</p>}
      {children}
    </section>
  );
}

export function Switch({ label, hint, checked, onChange }) {
  const id = useId();
  return (
    <div className="controllers-switch-row">
      <div className="controllers-switch-text">
        <label htmlFor={id}>{label}</label>
        {hint && <small className="controllers-hint">{hint}</small>}
      </div>
      <label className="controllers-switch">
        <input id={id} type="checkbox" role="switch" checked={Boolean(checked)} onChange={(event) => onChange(event.target.checked)} />
        <span className="controllers-switch-track" aria-hidden="true" />
      </label>
    </div>
  );
}

export function Pill({ tone = 'neutral', children }) {
  return <span className={`controllers-status-pill is-${tone}`}>{children}</span>;
}
