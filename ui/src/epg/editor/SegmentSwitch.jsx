/**
 * A row of buttons of which one is chosen. A click stays with the switch, so
 * a switch inside a clickable tile changes only itself.
 */
export default function SegmentSwitch({ options, value, onChange, className = '' }) {
  return (
    <div className={`epg-editor-switch ${className}`.trim()} role="group">
      {options.map((option) => (
        <button
          key={String(option.value)}
          type="button"
          className={option.value === value ? 'active' : ''}
          title={option.title}
          aria-pressed={option.value === value}
          onClick={(event) => {
            event.stopPropagation();
            onChange(option.value);
          }}
        >
          {option.mark && <span aria-hidden="true">{`${option.mark} `}</span>}
          {option.label}
        </button>
      ))}
    </div>
  );
}
