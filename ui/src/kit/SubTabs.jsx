// A row of sub-tab buttons over a settings screen.
import './subTabs.css';

/** A row of sub-tab buttons. `tabs`: [id, label] pairs. */
export default function SubTabs({ label, tabs, active, onChoose }) {
  return (
    <div className="settings-subtabs" role="tablist" aria-label={label}>
      {tabs.map(([id, text]) => (
        <button
          key={id}
          type="button"
          role="tab"
          data-sub-tab={id}
          aria-selected={id === active}
          className={`settings-subtab${id === active ? ' is-active' : ''}`}
          onClick={() => onChoose(id)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}

