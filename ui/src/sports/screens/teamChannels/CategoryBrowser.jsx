import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { SPORTS_CATEGORY_PATTERN } from './model.js';

function GroupCheck({ checked, indeterminate, onChange, label }) {
  const box = useRef(null);
  useEffect(() => {
    if (box.current) box.current.indeterminate = indeterminate;
  }, [indeterminate]);
  return (
    <input
      ref={box}
      type="checkbox"
      aria-label={label}
      checked={checked}
      onClick={(event) => event.stopPropagation()}
      onChange={(event) => onChange(event.target.checked)}
    />
  );
}

/**
 * The categories of the enabled sources grouped by source, to pick from.
 * `selected` holds category ids; `sourceIds` the chosen sources (empty: all).
 */
export default function CategoryBrowser({ categories, sourceIds, selected, onChange }) {
  const { t } = useTranslation('sports');
  const [query, setQuery] = useState('');
  const [open, setOpen] = useState({});
  const chosen = new Set(selected);
  const text = query.trim().toLowerCase();
  const inSources = sourceIds.length > 0 ? categories.filter((category) => sourceIds.includes(category.source_id)) : categories;
  const shown = text
    ? inSources.filter((category) => category.name.toLowerCase().includes(text) || category.source_name.toLowerCase().includes(text))
    : inSources;

  const groups = new Map();
  for (const category of shown) {
    const key = category.source_id || '';
    if (!groups.has(key)) groups.set(key, { name: category.source_name || t('teamChannels.other'), list: [] });
    groups.get(key).list.push(category);
  }

  const set = (ids, on) => {
    const next = new Set(chosen);
    for (const id of ids) (on ? next.add(id) : next.delete(id));
    onChange([...next]);
  };
  const allOpen = (value) => setOpen(Object.fromEntries([...groups.keys()].map((key) => [key, value])));
  const toggleGroup = (key) => setOpen((state) => ({ ...state, [key]: !state[key] }));

  return (
    <div className="tc-browser">
      <input
        type="search"
        className="tc-field wide"
        value={query}
        placeholder={t('teamChannels.searchCategories')}
        onChange={(event) => setQuery(event.target.value)}
      />
      <div className="tc-presets">
        {text && shown.length > 0 ? (
          <>
            <button type="button" className="tc-small-btn" onClick={() => set(shown.map((c) => c.id), true)}>
              {`✓ ${t('teamChannels.selectMatching', { count: shown.length })}`}
            </button>
            <button type="button" className="tc-small-btn" onClick={() => set(shown.map((c) => c.id), false)}>
              {`✕ ${t('teamChannels.deselectMatching')}`}
            </button>
          </>
        ) : (
          <>
            <button type="button" className="tc-small-btn" onClick={() => onChange([])}>{t('teamChannels.allCategories')}</button>
            <button
              type="button"
              className="tc-small-btn"
              onClick={() => onChange(inSources.filter((c) => SPORTS_CATEGORY_PATTERN.test(c.name)).map((c) => c.id))}
            >
              {`⚡ ${t('teamChannels.sportsOnly')}`}
            </button>
            {chosen.size > 0 && (
              <button type="button" className="tc-small-btn" onClick={() => onChange([])}>{t('teamChannels.clearCount', { count: chosen.size })}</button>
            )}
          </>
        )}
        <span className="tc-spacer" />
        <button type="button" className="tc-small-btn" onClick={() => allOpen(true)}>{t('teamChannels.expandAll')}</button>
        <button type="button" className="tc-small-btn" onClick={() => allOpen(false)}>{t('teamChannels.collapseAll')}</button>
      </div>
      <p className="tc-muted tc-count-line">
        <span>
          {chosen.size === 0
            ? t('teamChannels.searchingAllCategories', { count: inSources.length })
            : t('teamChannels.categoriesSelected', { count: chosen.size })}
        </span>
        <span>{t('teamChannels.categoriesInSources', { categories: shown.length, sources: groups.size })}</span>
      </p>
      {groups.size === 0 && <p className="tc-note">{t('teamChannels.noCategoriesMatching', { query })}</p>}
      <div className="tc-groups">
        {[...groups].map(([key, group]) => {
          const picked = group.list.filter((category) => chosen.has(category.id)).length;
          const isOpen = Boolean(text) || Boolean(open[key]);
          return (
            <div key={key} className="tc-group">
              <div
                className="tc-group-head"
                role="button"
                tabIndex={0}
                aria-expanded={isOpen}
                onClick={() => toggleGroup(key)}
                onKeyDown={(event) => {
                  if (event.key === 'Enter' || event.key === ' ') {
                    event.preventDefault();
                    toggleGroup(key);
                  }
                }}
              >
                <GroupCheck
                  label={group.name}
                  checked={picked > 0 && picked === group.list.length}
                  indeterminate={picked > 0 && picked < group.list.length}
                  onChange={(on) => set(group.list.map((c) => c.id), on)}
                />
                <span className="tc-group-name">{group.name}</span>
                <span className="tc-pill">
                  {picked > 0
                    ? t('teamChannels.groupSelected', { selected: picked, total: group.list.length })
                    : t('teamChannels.groupCount', { count: group.list.length })}
                </span>
                <span aria-hidden="true">{isOpen ? '▾' : '▸'}</span>
              </div>
              {isOpen && (
                <ul className="tc-category-list">
                  {group.list.map((category) => (
                    <li key={`${category.source_id}:${category.id}`}>
                      <label className="tc-check">
                        <input type="checkbox" checked={chosen.has(category.id)} onChange={(event) => set([category.id], event.target.checked)} />
                        <span>{category.name}</span>
                        {category.channel_count > 0 && <span className="tc-muted">{t('teamChannels.channelCount', { count: category.channel_count })}</span>}
                      </label>
                    </li>
                  ))}
                </ul>
              )}
            </div>
          );
        })}
      </div>
    </div>
  );
}
