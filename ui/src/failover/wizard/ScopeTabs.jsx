import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { categoryTree, isCategoryChosen, toggleCategories, toggleSource } from './selection.js';

/** One box per enabled source; none ticked means all of them. */
export function SourcesTab({ sources, selected, onChange }) {
  const { t } = useTranslation('settings');
  const all = selected.length === 0;
  return (
    <div className="sgw-scope">
      <div className="sgw-scope-head">
        <div>
          <h4>{t('smartGrouping.sources.title')}</h4>
          <p className="sgw-hint">{t('smartGrouping.sources.hint')}</p>
        </div>
        <button type="button" className="sgw-button" onClick={() => onChange([])}>
          {all ? t('smartGrouping.sources.allSources') : t('smartGrouping.sources.selectAll')}
        </button>
      </div>
      {sources.length === 0 && <p className="sgw-empty">{t('smartGrouping.sources.none')}</p>}
      <ul className="sgw-list">
        {sources.map((source) => (
          <li key={source.id}>
            <label className="sgw-check">
              <input
                type="checkbox"
                checked={all || selected.includes(String(source.id))}
                onChange={() => onChange(toggleSource(selected, String(source.id)))}
              />
              <span>{source.name}</span>
            </label>
          </li>
        ))}
      </ul>
    </div>
  );
}

/** The categories of the chosen sources, grouped by source; `null` chooses all of them. */
export function CategoriesTab({ sources, categories, selection, onChange }) {
  const { t } = useTranslation('settings');
  const [search, setSearch] = useState('');
  const [expanded, setExpanded] = useState(() => new Set());
  const tree = categoryTree(sources, categories, search);
  const offeredIds = categories.map((category) => category.category_id);
  const searching = search.trim() !== '';
  const toggleOpen = (id) => setExpanded((open) => {
    const next = new Set(open);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    return next;
  });
  return (
    <div className="sgw-scope">
      <div className="sgw-scope-head">
        <div>
          <h4>{selection === null
            ? t('smartGrouping.categories.scanningAll', { count: categories.length })
            : t('smartGrouping.categories.selected', { count: selection.length })}</h4>
          <p className="sgw-hint">
            {t('smartGrouping.categories.across', { categories: categories.length, sources: sources.length })}
          </p>
        </div>
        <div className="sgw-button-row">
          <button type="button" className="sgw-button" onClick={() => onChange(null)}>
            {t('smartGrouping.categories.selectAll')}
          </button>
          <button type="button" className="sgw-button" onClick={() => onChange([])}>
            {t('smartGrouping.categories.clearAll')}
          </button>
          <button
            type="button"
            className="sgw-button"
            onClick={() => setExpanded(new Set(sources.map((source) => String(source.id))))}
          >
            {t('smartGrouping.categories.expandAll')}
          </button>
          <button type="button" className="sgw-button" onClick={() => setExpanded(new Set())}>
            {t('smartGrouping.categories.collapseAll')}
          </button>
        </div>
      </div>
      <div className="sgw-search">
        <input
          type="search"
          placeholder={t('smartGrouping.categories.search')}
          aria-label={t('smartGrouping.categories.search')}
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
        {searching && (
          <button type="button" className="sgw-button" onClick={() => setSearch('')}>
            {t('smartGrouping.categories.clear')}
          </button>
        )}
      </div>
      {tree.length === 0 && <p className="sgw-empty">{t('smartGrouping.categories.none')}</p>}
      <ul className="sgw-tree">
        {tree.map(({ source, categories: own }) => {
          const id = String(source.id);
          const open = searching || expanded.has(id);
          const ids = own.map((category) => category.category_id);
          const chosen = ids.filter((categoryId) => isCategoryChosen(selection, categoryId)).length;
          return (
            <li key={id} className="sgw-tree-source">
              <div className="sgw-tree-head">
                <button
                  type="button"
                  className="sgw-disclosure"
                  aria-expanded={open}
                  onClick={() => toggleOpen(id)}
                >
                  {open ? '▾' : '▸'}
                </button>
                <label className="sgw-check">
                  <input
                    type="checkbox"
                    checked={chosen === ids.length}
                    ref={(box) => { if (box) box.indeterminate = chosen > 0 && chosen < ids.length; }}
                    onChange={(event) => onChange(toggleCategories(selection, ids, event.target.checked, offeredIds))}
                  />
                  <span>{source.name}</span>
                </label>
                <span className="sgw-count">{`${chosen} / ${ids.length}`}</span>
              </div>
              {open && (
                <ul className="sgw-list sgw-tree-categories">
                  {own.map((category) => (
                    <li key={category.category_id}>
                      <label className="sgw-check">
                        <input
                          type="checkbox"
                          checked={isCategoryChosen(selection, category.category_id)}
                          onChange={(event) => onChange(
                            toggleCategories(selection, [category.category_id], event.target.checked, offeredIds),
                          )}
                        />
                        <span>{category.label}</span>
                      </label>
                    </li>
                  ))}
                </ul>
              )}
            </li>
          );
        })}
      </ul>
    </div>
  );
}
