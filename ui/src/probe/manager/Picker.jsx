import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';

/**
 * A multi-choice pop-over: items [{ id, name, count? }], `selected` ids
 * (none means all). `summary` is the button's text.
 */
export default function Picker({
  label, summary, searchPlaceholder, items, selected, onChange, open, onToggle, disabled,
}) {
  const { t } = useTranslation('probe');
  const [search, setSearch] = useState('');
  const shown = useMemo(() => {
    const needle = search.trim().toLowerCase();
    return needle ? items.filter((item) => String(item.name ?? '').toLowerCase().includes(needle)) : items;
  }, [items, search]);
  const picked = new Set(selected);
  const toggle = (id) => onChange(picked.has(id) ? selected.filter((value) => value !== id) : [...selected, id]);
  return (
    <div className="probe-picker" onMouseDown={(event) => event.stopPropagation()}>
      <span className="probe-field-label">{label}</span>
      <button type="button" className="probe-picker-button" disabled={disabled} aria-expanded={open} onClick={onToggle}>
        {summary}
      </button>
      {open && !disabled && (
        <div className="probe-picker-popover" role="dialog" aria-label={label}>
          <input
            type="search"
            className="probe-input"
            placeholder={searchPlaceholder}
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <div className="probe-picker-actions">
            <button type="button" onClick={() => onChange([])}>{t('all')}</button>
            <button type="button" onClick={() => onChange(shown.map((item) => item.id))}>{t('selectAll')}</button>
            <button type="button" onClick={() => onChange([])}>{t('clear')}</button>
          </div>
          <ul className="probe-picker-list">
            {shown.map((item) => (
              <li key={item.id}>
                <label>
                  <input type="checkbox" checked={picked.has(item.id)} onChange={() => toggle(item.id)} />
                  <span>{item.name}{item.count !== undefined && item.count !== null ? ` (${item.count})` : ''}</span>
                </label>
              </li>
            ))}
          </ul>
          <button type="button" className="btn-primary probe-picker-done" onClick={onToggle}>{t('done')}</button>
        </div>
      )}
    </div>
  );
}
