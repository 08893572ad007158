import { useEffect, useId, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { DndContext, closestCenter } from '@dnd-kit/core';
import { SortableContext, verticalListSortingStrategy } from '@dnd-kit/sortable';
import SortableRow, { useRowSensors } from '../../kit/SortableRow.jsx';
import Icon, { LineIcon } from '../../kit/icons.jsx';
import { registerRemoteTextField, requestRemoteText } from '../../navigation/index.js';
import { useDragHotkey } from '../../live/index.js';
import { categoryLabel, categoryOrderAfterDrop, sourceOrderAfterDrop } from './categories.js';
import TextEntryDialog from './TextEntryDialog.jsx';

export const HINT_MAX_MS = 10_000;
const HOTKEY_LABEL = {
  Control: 'browser.sidebar.hotkeyControl', Meta: 'browser.sidebar.hotkeyMeta', Alt: 'browser.sidebar.hotkeyAlt', Shift: 'browser.sidebar.hotkeyShift',
};
const sourceKey = (id) => `source:${id}`;
const categoryKey = (id) => `category:${id}`;

/**
 * Which groups are open: all, unless sources start closed, when only the
 * group of the selected category opens. Selecting a category opens its group;
 * a search opens every group.
 */
export function useExpandedSources(groups, selected, collapseOnStart, searching) {
  const holder = (id) => groups.find((group) => group.categories.some((row) => row.category_id === id))?.sourceId ?? null;
  const [expanded, setExpanded] = useState(() => new Set());
  const [seen, setSeen] = useState(() => new Set());
  const ids = groups.map((group) => group.sourceId);
  const fresh = ids.filter((id) => !seen.has(id));
  if (fresh.length > 0) {
    setSeen(new Set([...seen, ...fresh]));
    const open = collapseOnStart ? fresh.filter((id) => id === holder(selected)) : fresh;
    if (open.length > 0) setExpanded(new Set([...expanded, ...open]));
  }
  const selectedHolder = holder(selected);
  const [revealed, setRevealed] = useState(selected);
  if (revealed !== selected) {
    setRevealed(selected);
    if (selectedHolder && !expanded.has(selectedHolder)) setExpanded(new Set([...expanded, selectedHolder]));
  }
  const toggle = (id) => {
    const next = new Set(expanded);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    setExpanded(next);
  };
  return { isOpen: (id) => searching || expanded.has(id), toggle };
}

function Entry({ value, label, icon, selected, onSelect }) {
  return (
    <button
      type="button"
      className={`vod-sidebar__entry category-item${selected ? ' is-selected' : ''}`}
      aria-current={selected ? 'true' : undefined}
      onClick={() => onSelect(value)}
    >
      {icon && <Icon name={icon} size={15} />}
      <span>{label}</span>
    </button>
  );
}

function SearchBox({ type, value, onChange, onSubmit }) {
  const { t } = useTranslation('vod');
  const id = useId();
  const label = t(type === 'series' ? 'browser.sidebar.searchSeries' : 'browser.sidebar.searchMovies');
  const [entering, setEntering] = useState(false);
  const latest = useRef({ value, onChange, onSubmit });
  latest.current = { value, onChange, onSubmit };
  useEffect(() => registerRemoteTextField({
    id,
    label,
    getValue: () => latest.current.value,
    setValue: (text) => latest.current.onChange(text),
    commit: (text) => latest.current.onSubmit?.(text),
  }), [id, label]);
  return (
    <div className="vod-sidebar__search">
      <LineIcon d="M11 11m-7 0a7 7 0 1 0 14 0a7 7 0 1 0-14 0M20 20l-4-4" size={14} className="icon vod-sidebar__search-icon" />
      <input
        type="text"
        value={value}
        placeholder={label}
        aria-label={label}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') onSubmit?.(value);
        }}
        onClick={(event) => {
          if (!document.body.classList.contains('tv-nav-active')) return;
          event.preventDefault();
          if (!requestRemoteText(id)) setEntering(true);
        }}
      />
      {value && (
        <button type="button" className="vod-sidebar__search-clear" aria-label={t('browser.sidebar.clearSearch')} onClick={() => onChange('')}>
          <Icon name="close" size={12} />
        </button>
      )}
      {entering && (
        <TextEntryDialog
          title={label || t('browser.sidebar.enterSearch')}
          initial={value}
          confirmLabel={t('browser.textEntry.ok')}
          cancelLabel={t('browser.textEntry.cancel')}
          onConfirm={(text) => {
            setEntering(false);
            onChange(text);
            onSubmit?.(text);
          }}
          onCancel={() => setEntering(false)}
        />
      )}
    </div>
  );
}

/**
 * The page's sidebar: the fixed entries, then the categories grouped by
 * source. `entries` are [{ value, label, icon }]; `groups` and `loose` come
 * from groupCategories; `sourcesKnown` says whether the source names are
 * read. Dragging (while `dragHotkey` is held, or always for "None") reorders
 * sources (`onReorderSources(ids)`) and one source's categories
 * (`onReorderCategories(batch)`).
 */
export default function VodSidebar({
  type, entries, groups, loose, sourcesKnown, selected, onSelect, search, onSearch, onSubmitSearch, onBack, onHide,
  onSourceMenu, onReorderSources, onReorderCategories, collapseOnStart, dragHotkey, hintShown, onDismissHint,
}) {
  const { t } = useTranslation('vod');
  const dragOn = useDragHotkey(dragHotkey);
  const sensors = useRowSensors();
  const expansion = useExpandedSources(groups, selected, collapseOnStart, search.trim() !== '');
  const selectedRef = useRef(null);
  useEffect(() => {
    selectedRef.current?.scrollIntoView?.({ block: 'nearest' });
  }, [selected]);

  useEffect(() => {
    if (!hintShown) return undefined;
    const timer = setTimeout(onDismissHint, HINT_MAX_MS);
    return () => clearTimeout(timer);
  }, [hintShown, onDismissHint]);

  const sortableIds = groups.flatMap((group) => [
    sourceKey(group.sourceId),
    ...(expansion.isOpen(group.sourceId) ? group.categories.map((row) => categoryKey(row.category_id)) : []),
  ]);

  const onDragEnd = ({ active, over }) => {
    if (!over || active.id === over.id) return;
    const [activeKind, activeId] = String(active.id).split(/:(.*)/s);
    const [overKind, overId] = String(over.id).split(/:(.*)/s);
    if (activeKind === 'source' && overKind === 'source') {
      const ids = sourceOrderAfterDrop(groups.map((group) => group.sourceId), activeId, overId);
      if (ids) onReorderSources(ids);
      return;
    }
    if (activeKind !== 'category' || overKind !== 'category') return;
    const group = groups.find((entry) => entry.categories.some((row) => row.category_id === activeId));
    if (!group || !group.categories.some((row) => row.category_id === overId)) return;
    const batch = categoryOrderAfterDrop(group.categories, activeId, overId);
    if (batch) onReorderCategories(batch);
  };

  const categoryButton = (row) => {
    const isSelected = row.category_id === selected;
    return (
      <button
        type="button"
        ref={isSelected ? selectedRef : undefined}
        className={`vod-sidebar__category category-item${isSelected ? ' is-selected' : ''}`}
        aria-current={isSelected ? 'true' : undefined}
        onClick={() => onSelect(row.category_id)}
      >
        {categoryLabel(row.name)}
      </button>
    );
  };

  return (
    <aside className="vod-sidebar" aria-label={t('browser.sidebar.title')}>
      <div className="vod-sidebar__header">
        <button type="button" className="vod-sidebar__icon-button" aria-label={t('browser.sidebar.back')} title={t('browser.sidebar.back')} onClick={onBack}>
          <LineIcon d="M15 5l-7 7 7 7" size={16} />
        </button>
        <h2 className="vod-sidebar__title">{t('browser.sidebar.title')}</h2>
        <button type="button" className="vod-sidebar__icon-button" aria-label={t('browser.sidebar.hide')} title={t('browser.sidebar.hide')} onClick={onHide}>
          <LineIcon d="M4 5h16v14H4zM9 5v14" size={16} />
        </button>
      </div>
      <SearchBox type={type} value={search} onChange={onSearch} onSubmit={onSubmitSearch} />
      <div className="vod-sidebar__scroll">
        <nav className="vod-sidebar__entries">
          {entries.map((entry) => (
            <Entry key={entry.value ?? 'home'} {...entry} selected={selected === entry.value} onSelect={onSelect} />
          ))}
        </nav>
        {hintShown && (
          <div className="vod-sidebar__hint" role="note">
            <span>
              {dragHotkey === 'None'
                ? t('browser.sidebar.dragHintAlways')
                : t('browser.sidebar.dragHint', { hotkey: t(HOTKEY_LABEL[dragHotkey] ?? HOTKEY_LABEL.Control) })}
            </span>
            <button type="button" aria-label={t('browser.sidebar.dismissHint')} title={t('browser.sidebar.dismissHint')} onClick={onDismissHint}>
              <Icon name="close" size={12} />
            </button>
          </div>
        )}
        <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
          <SortableContext items={sortableIds} strategy={verticalListSortingStrategy}>
            <ul className="vod-sidebar__groups">
              {groups.map((group) => {
                const open = expansion.isOpen(group.sourceId);
                const name = group.name ?? (sourcesKnown ? group.sourceId : t('browser.sidebar.loadingSource'));
                return [
                  <SortableRow key={sourceKey(group.sourceId)} id={sourceKey(group.sourceId)} disabled={!dragOn} className="vod-sidebar__group">
                    <button
                      type="button"
                      className="vod-sidebar__source"
                      aria-expanded={open}
                      aria-label={t(open ? 'browser.sidebar.collapse' : 'browser.sidebar.expand', { name })}
                      onClick={() => expansion.toggle(group.sourceId)}
                      onContextMenu={(event) => {
                        event.preventDefault();
                        onSourceMenu(group.sourceId, { x: event.clientX, y: event.clientY });
                      }}
                    >
                      <span className={`vod-sidebar__chevron${open ? ' is-open' : ''}`} aria-hidden="true">›</span>
                      <span className="vod-sidebar__source-name">{name}</span>
                      <span className="vod-sidebar__source-count">{group.categories.length}</span>
                    </button>
                  </SortableRow>,
                  ...(open ? group.categories.map((row) => (
                    <SortableRow key={categoryKey(row.category_id)} id={categoryKey(row.category_id)} disabled={!dragOn} className="vod-sidebar__item">
                      {categoryButton(row)}
                    </SortableRow>
                  )) : []),
                ];
              })}
            </ul>
          </SortableContext>
        </DndContext>
        {loose.length > 0 && (
          <ul className="vod-sidebar__groups">
            {loose.map((row) => <li key={row.category_id} className="vod-sidebar__item">{categoryButton(row)}</li>)}
          </ul>
        )}
      </div>
    </aside>
  );
}
