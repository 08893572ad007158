import { useMemo, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { formsMatch, nameForms, searchWords } from '../../epg/index.js';
import { useSettingsStore } from '../../settings/store.js';
import { FIXED_CHOICES, categoryText, customGroupOf } from './defaultCategory.js';

function Row({ label, line, count, chosen, onChoose }) {
  return (
    <button type="button" className={`default-category-row${chosen ? ' is-current' : ''}`} onClick={onChoose}>
      <span className="default-category-row-text">
        <span>{label}</span>
        {line && <small className="theme-hint">{line}</small>}
      </span>
      {count !== undefined && <span className="default-category-count">{count}</span>}
      {chosen && <span className="default-category-tick" aria-hidden="true">✓</span>}
    </button>
  );
}

function PickerWindow({ current, grouped, customGroups, sourceNames, onClose, onSelect }) {
  const { t } = useTranslation('settings');
  const [query, setQuery] = useState('');
  const [openSources, setOpenSources] = useState(() => new Set());
  const shown = useSettingsStore(useShallow((s) => ({
    showAllChannels: s.showAllChannels,
    showFavorites: s.showFavorites && s.favoritesMode !== 'perSource',
    showWatchlist: s.showWatchlist,
    showRecentlyViewed: s.showRecentlyViewed,
  })));
  // Thousands of categories are searched on every keystroke: their spellings
  // are folded once for the list, and only the query for each keystroke.
  const folded = useMemo(() => (grouped ?? []).map((source) => ({
    source, categories: (source.categories ?? []).map((category) => [category, nameForms(categoryText(category))]),
  })), [grouped]);
  const words = searchWords(query);
  const searching = words !== null;
  const matches = (text) => formsMatch(nameForms(text), words);

  const fixed = FIXED_CHOICES
    .filter((choice) => !choice.shownBy || shown[choice.shownBy])
    .map((choice) => ({ ...choice, label: t(choice.key) }))
    .filter((choice) => matches(choice.label));
  const groups = (customGroups ?? []).filter((group) => matches(String(group.name ?? '')));
  const currentGroup = customGroupOf(current, customGroups);
  const sources = folded
    .map(({ source, categories }) => ({
      ...source,
      categories: searching ? categories.filter(([, forms]) => formsMatch(forms, words)).map(([category]) => category) : source.categories ?? [],
    }))
    .filter((source) => source.categories.length > 0);

  const choose = (value) => {
    onSelect(value);
    onClose();
  };
  const toggle = (sourceId) => setOpenSources((open) => {
    const next = new Set(open);
    if (next.has(sourceId)) next.delete(sourceId);
    else next.add(sourceId);
    return next;
  });
  const nothing = fixed.length === 0 && groups.length === 0 && sources.length === 0;

  return createPortal(
    <div className="modal-backdrop default-category-backdrop" role="presentation" onMouseDown={onClose}>
      <div
        className="modal default-category-picker"
        role="dialog"
        aria-modal="true"
        aria-labelledby="default-category-title"
        onMouseDown={(event) => event.stopPropagation()}
      >
        <header className="default-category-head">
          <h2 id="default-category-title">{t('livetv.defaultCategory.title')}</h2>
          <button type="button" className="settings-host-close" aria-label={t('livetv.defaultCategory.close')} onClick={onClose}>×</button>
        </header>
        <input
          type="text"
          className="default-category-search"
          value={query}
          placeholder={t('livetv.defaultCategory.search')}
          aria-label={t('livetv.defaultCategory.search')}
          autoFocus
          onChange={(event) => setQuery(event.target.value)}
        />
        <div className="default-category-list">
          {fixed.map((choice) => (
            <Row
              key={choice.value}
              label={choice.label}
              line={choice.value === '__last__' ? t('livetv.defaultCategory.lastHint') : undefined}
              chosen={current === choice.value || (!current && choice.value === '__last__')}
              onChoose={() => choose(choice.value)}
            />
          ))}
          {groups.length > 0 && (
            <>
              <h3 className="default-category-heading">{t('livetv.defaultCategory.customGroups')}</h3>
              {groups.map((group) => (
                <Row key={group.group_id} label={group.name} chosen={currentGroup?.group_id === group.group_id} onChoose={() => choose(group.group_id)} />
              ))}
            </>
          )}
          {sources.map((source) => {
            const open = searching || openSources.has(source.sourceId);
            return (
              <div key={source.sourceId} className="default-category-source" data-source-id={source.sourceId}>
                <button type="button" className="default-category-source-head" aria-expanded={open} onClick={() => toggle(source.sourceId)}>
                  <span aria-hidden="true">{open ? '▾' : '▸'}</span>
                  <span className="default-category-source-name">{sourceNames?.get(String(source.sourceId)) ?? source.sourceId}</span>
                  <span className="default-category-count">{source.categories.length}</span>
                </button>
                {open && source.categories.map((category) => (
                  <Row
                    key={category.category_id}
                    label={categoryText(category)}
                    count={Number(category.channelCount ?? 0)}
                    chosen={String(current) === String(category.category_id)}
                    onChoose={() => choose(category.category_id)}
                  />
                ))}
              </div>
            );
          })}
          {nothing && <p className="theme-hint default-category-empty">{t('livetv.defaultCategory.none')}</p>}
        </div>
      </div>
    </div>,
    document.body,
  );
}

/**
 * The window that picks the category LiveTV opens with. Every opening starts
 * with an empty search and all sources folded.
 */
export default function DefaultCategoryPicker({ isOpen, ...props }) {
  if (!isOpen) return null;
  return <PickerWindow {...props} />;
}
