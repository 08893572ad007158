import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { db } from '../library/index.js';
import { useEscapeKey } from '../kit/useEscapeKey.js';
import { readSources } from '../epg/index.js';
import { loadSearchFilters } from './filters.js';
import {
  byFolder, canSearch, emptySelection, markOf, selectAll, selectionFrom, toggleCategory, toggleEntry, toggleFolder,
} from './selection.js';
import '../kit/dialog.css';
import './advancedSearch.css';

export const SCOPES = ['channels', 'epg', 'both'];

export const defaultSearchServices = {
  query: (sql, values) => db.query(sql, values),
  readSources,
  storage: typeof window !== 'undefined' ? window.localStorage : null,
};

/** A check box that can show a half mark. */
function MarkBox({ mark, label, onChange }) {
  const ref = useRef(null);
  useEffect(() => {
    if (ref.current) ref.current.indeterminate = mark === 'partial';
  }, [mark]);
  return <input ref={ref} type="checkbox" aria-label={label} checked={mark === 'checked'} onChange={onChange} />;
}

function CategoryRow({ category, checked, onToggle }) {
  return (
    <li className="advanced-search-category">
      <label>
        <input type="checkbox" checked={checked} onChange={onToggle} />
        <span className="advanced-search-name">{category.category_name}</span>
        <span className="advanced-search-count">{category.channel_count}</span>
      </label>
    </li>
  );
}

function EntryRow({ entry, selection, expanded, onExpand, onChange }) {
  const { t } = useTranslation('search');
  const [openFolders, setOpenFolders] = useState(() => new Set());
  const { mark, counter } = markOf(selection, entry.categories, selection.entries.has(entry.id));
  const grouped = byFolder(entry);
  const categoryRow = (category) => (
    <CategoryRow key={category.category_id} category={category} checked={selection.categories.has(category.category_id)}
      onToggle={() => onChange(toggleCategory(selection, entry, category.category_id))} />
  );
  return (
    <li className="advanced-search-entry" data-entry-id={entry.id}>
      <div className="advanced-search-row">
        <button type="button" className="advanced-search-expand" aria-expanded={expanded}
          aria-label={expanded ? t('collapse') : t('expand')} onClick={onExpand}>
          {expanded ? '▾' : '▸'}
        </button>
        <MarkBox mark={mark} label={entry.name} onChange={() => onChange(toggleEntry(selection, entry))} />
        <span className="advanced-search-name">{entry.name}</span>
        <span className="advanced-search-count">{counter}</span>
      </div>
      {expanded && (
        <ul className="advanced-search-list">
          {entry.folders.length > 0 && grouped.folders.map(({ folder, categories }) => {
            const folderMark = markOf(selection, categories);
            const open = openFolders.has(folder.folder_id);
            return (
              <li key={folder.folder_id} className="advanced-search-folder">
                <div className="advanced-search-row">
                  <button type="button" className="advanced-search-expand" aria-expanded={open}
                    aria-label={open ? t('collapse') : t('expand')}
                    onClick={() => setOpenFolders((current) => {
                      const next = new Set(current);
                      if (next.has(folder.folder_id)) next.delete(folder.folder_id);
                      else next.add(folder.folder_id);
                      return next;
                    })}>
                    {open ? '▾' : '▸'}
                  </button>
                  <MarkBox mark={folderMark.mark} label={folder.name} onChange={() => onChange(toggleFolder(selection, entry, categories))} />
                  <span className="advanced-search-name">📁 {folder.name}</span>
                  <span className="advanced-search-count">{folderMark.counter}</span>
                </div>
                {open && <ul className="advanced-search-list">{categories.map(categoryRow)}</ul>}
              </li>
            );
          })}
          {(entry.folders.length > 0 ? grouped.loose : entry.categories).map(categoryRow)}
        </ul>
      )}
    </li>
  );
}

/**
 * Collects an advanced search: the text, what to search, the sources,
 * playlists, folders and categories to search in, and whether the title
 * bar's searches use the same filters. `initial` {query, scope, sourceIds,
 * categoryIds, useForRegular}; `onAccept` receives the same shape.
 */
export default function AdvancedSearchDialog({
  isOpen, initial, onAccept, onClose, categorySortOrder = 'default', services = defaultSearchServices,
}) {
  const { t } = useTranslation('search');
  const [term, setTerm] = useState('');
  const [scope, setScope] = useState('both');
  const [useForRegular, setUseForRegular] = useState(false);
  const [selection, setSelection] = useState(emptySelection);
  const [entries, setEntries] = useState(null);
  const [expanded, setExpanded] = useState(() => new Set());
  const field = useRef(null);
  useEscapeKey(onClose, { active: Boolean(isOpen), first: true });

  const initialKey = JSON.stringify(initial ?? null);
  useEffect(() => {
    if (!isOpen) return;
    const start = initial ?? {};
    setTerm(String(start.query ?? ''));
    setScope(SCOPES.includes(start.scope) ? start.scope : 'both');
    setUseForRegular(Boolean(start.useForRegular));
    setSelection(selectionFrom(start.sourceIds, start.categoryIds));
  }, [isOpen, initialKey]);

  useEffect(() => {
    if (!isOpen) return undefined;
    let live = true;
    setEntries(null);
    field.current?.focus();
    (async () => {
      const sources = await Promise.resolve(services.readSources()).catch(() => []);
      const loaded = await loadSearchFilters(services.query, { sources, storage: services.storage, categorySortOrder })
        .catch(() => []);
      if (!live) return;
      const chosen = new Set((initial?.categoryIds ?? []).map(String));
      setExpanded(new Set(loaded.filter((entry) => entry.categories.some((c) => chosen.has(c.category_id))).map((e) => e.id)));
      setEntries(loaded);
    })();
    return () => {
      live = false;
    };
  }, [isOpen, categorySortOrder, services]);

  if (!isOpen) return null;
  const ready = canSearch(term);
  const accept = () => {
    if (!ready) return;
    onAccept({
      query: term.trim(),
      scope,
      sourceIds: [...selection.entries],
      categoryIds: [...selection.categories],
      useForRegular,
    });
  };

  let list;
  if (entries === null) list = <p className="advanced-search-note">{t('loading')}</p>;
  else if (entries.length === 0) list = <p className="advanced-search-note">{t('noSources')}</p>;
  else {
    list = (
      <ul className="advanced-search-list">
        {entries.map((entry) => (
          <EntryRow key={entry.id} entry={entry} selection={selection} expanded={expanded.has(entry.id)}
            onChange={setSelection}
            onExpand={() => setExpanded((current) => {
              const next = new Set(current);
              if (next.has(entry.id)) next.delete(entry.id);
              else next.add(entry.id);
              return next;
            })} />
        ))}
      </ul>
    );
  }

  return createPortal(
    <div className="modal-backdrop advanced-search-backdrop" role="presentation" onMouseDown={onClose}>
      <div className="modal advanced-search" role="dialog" aria-modal="true" aria-labelledby="advanced-search-title"
        onMouseDown={(event) => event.stopPropagation()}>
        <header className="dialog-head">
          <h3 id="advanced-search-title">{t('title')}</h3>
          <button type="button" className="dialog-close" aria-label={t('cancel')} onClick={onClose}>✕</button>
        </header>
        <label className="advanced-search-label" htmlFor="advanced-search-term">{t('term')}</label>
        <div className="advanced-search-term">
          <input id="advanced-search-term" ref={field} className="dialog-field" type="text" value={term}
            placeholder={t('termPlaceholder')} onChange={(event) => setTerm(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') accept();
            }} />
          {term && (
            <button type="button" className="advanced-search-expand" aria-label={t('clear')} onClick={() => setTerm('')}>✕</button>
          )}
        </div>
        <span className="advanced-search-label">{t('searchIn')}</span>
        <div className="advanced-search-scopes" role="group" aria-label={t('searchIn')}>
          {SCOPES.map((value) => (
            <button key={value} type="button" aria-pressed={scope === value}
              className={`advanced-search-scope${scope === value ? ' is-active' : ''}`} onClick={() => setScope(value)}>
              {t(`scope.${value}`)}
            </button>
          ))}
        </div>
        <div className="advanced-search-sources-head">
          <span className="advanced-search-label">{t('sources')}</span>
          <button type="button" className="btn-secondary" disabled={!entries?.length} onClick={() => setSelection(selectAll(entries ?? []))}>
            {t('selectAll')}
          </button>
          <button type="button" className="btn-secondary" onClick={() => setSelection(emptySelection())}>{t('clearSelection')}</button>
        </div>
        <div className="advanced-search-sources">{list}</div>
        <label className="advanced-search-switch">
          <input type="checkbox" role="switch" checked={useForRegular} onChange={(event) => setUseForRegular(event.target.checked)} />
          {t('useForRegular')}
        </label>
        <footer className="advanced-search-foot">
          <button type="button" className="btn-secondary" onClick={onClose}>{t('cancel')}</button>
          <button type="button" className="btn-primary" disabled={!ready} onClick={accept}>{t('search')}</button>
        </footer>
      </div>
    </div>,
    document.body,
  );
}
