import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { epgStore } from '../epgStore.js';
import { createLogoEditorReads, loadCategoryChannels, loadLogoChoices } from './categoryChannels.js';
import { FILTERS, filterCounts, logoChanges, shownChannels } from './logoChoices.js';
import LogoTile, { PADDING_MARKS } from './LogoTile.jsx';
import { useLogoGrid } from './useLogoGrid.js';
import '../editor/epgEditor.css';
import './logoEditor.css';

const NOTICE_MS = 3000;
const FILTER_MARKS = { light: '☀️', dark: '🌙', 'no-padding': '🖼️' };
const TILE_SELECTOR = '.logo-editor-tile';
const EMPTY_CHOICES = { background: {}, padding: {} };

const defaults = {
  ...createLogoEditorReads(),
  saveLogoOverrides: (changes) => epgStore.saveLogoOverrides(changes),
};

const setEach = (ids, value) => (map) => {
  const next = { ...map };
  for (const id of ids) next[id] = value;
  return next;
};

/**
 * The logo tiles of one sidebar category, with their backgrounds and
 * paddings set per tile or in bulk and written together on save.
 */
export default function CategoryLogoEditor({ categoryId, categoryName, sourceId, onClose, services = {} }) {
  const { t } = useTranslation('logoEditor');
  const { saveLogoOverrides, ...reads } = { ...defaults, ...services };
  const readsRef = useRef(reads);
  readsRef.current = reads;

  const [channels, setChannels] = useState([]);
  const [background, setBackground] = useState({});
  const [padding, setPadding] = useState({});
  const [saved, setSaved] = useState(EMPTY_CHOICES);
  const [selected, setSelected] = useState(() => new Set());
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState('all');
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [updated, setUpdated] = useState(null);

  useEffect(() => {
    let current = true;
    setLoading(true);
    setSelected(new Set());
    (async () => {
      let list = [];
      let choices = EMPTY_CHOICES;
      try {
        list = await loadCategoryChannels(readsRef.current, { categoryId, sourceId });
        choices = await loadLogoChoices(readsRef.current, list);
      } catch {
        list = [];
        choices = EMPTY_CHOICES;
      }
      if (!current) return;
      setChannels(list);
      setBackground(choices.background);
      setPadding(choices.padding);
      setSaved(choices);
      setLoading(false);
    })();
    return () => { current = false; };
  }, [categoryId, sourceId]);

  useEffect(() => {
    const onKey = (event) => { if (event.key === 'Escape') onClose?.(); };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  useEffect(() => {
    if (updated === null) return undefined;
    const timer = setTimeout(() => setUpdated(null), NOTICE_MS);
    return () => clearTimeout(timer);
  }, [updated]);

  const shown = useMemo(
    () => shownChannels(channels, { search, filter, background, padding }),
    [channels, search, filter, background, padding],
  );
  const counts = useMemo(() => filterCounts(channels, { background, padding }), [channels, background, padding]);
  const changes = useMemo(() => logoChanges(channels, { background, padding }, saved), [channels, background, padding, saved]);

  const grid = useLogoGrid(shown.length, TILE_SELECTOR);
  const { toTop } = grid;
  useEffect(() => { toTop(); }, [search, filter, channels, toTop]);

  const toggle = useCallback((id) => setSelected((set) => {
    const next = new Set(set);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    return next;
  }), []);
  const pickBackground = useCallback((id, value) => setBackground(setEach([id], value)), []);
  const pickPadding = useCallback((id, value) => setPadding(setEach([id], value)), []);

  const shownIds = shown.map((channel) => channel.stream_id);
  const allShownSelected = shownIds.length > 0 && shownIds.every((id) => selected.has(id));
  const targets = selected.size > 0 ? [...selected] : shownIds;
  const scope = selected.size > 0 ? 'Selected' : 'Filtered';
  const applyBackground = (value) => { if (targets.length) setBackground(setEach(targets, value)); };
  const applyPadding = (value) => { if (targets.length) setPadding(setEach(targets, value)); };
  const selectShown = () => setSelected((set) => {
    const next = new Set(set);
    for (const id of shownIds) {
      if (allShownSelected) next.delete(id);
      else next.add(id);
    }
    return next;
  });

  const save = async () => {
    if (changes.length === 0 || saving) return;
    const current = { background, padding };
    setSaving(true);
    try {
      await saveLogoOverrides(changes);
      setSaved(current);
      setUpdated(changes.length);
    } catch {
      // The differences stay, and so does the unsaved notice.
    } finally {
      setSaving(false);
    }
  };

  const bulkButton = (key, onClick, title, mark = null) => (
    <button type="button" onClick={onClick} title={title}>
      {mark && <span aria-hidden="true">{`${mark} `}</span>}
      {t(key)}
    </button>
  );

  let body;
  if (loading) {
    body = (
      <div className="logo-editor-empty" role="status">
        <span className="logo-editor-spinner" aria-hidden="true" />
        {t('loading')}
      </div>
    );
  } else if (channels.length === 0) {
    body = <div className="logo-editor-empty">{t('empty')}</div>;
  } else if (shown.length === 0) {
    body = <div className="logo-editor-empty">{t('noMatch')}</div>;
  } else {
    body = (
      <div ref={grid.gridRef} className="logo-editor-grid" style={{ gridTemplateColumns: `repeat(${grid.columns}, var(--logo-editor-tile-width))` }}>
        {grid.spaceBefore > 0 && <div className="logo-editor-spacer" style={{ height: grid.spaceBefore }} aria-hidden="true" />}
        {shown.slice(grid.start, grid.end).map((channel) => (
          <LogoTile
            key={channel.stream_id}
            channel={channel}
            background={background[channel.stream_id] ?? 'auto'}
            padding={padding[channel.stream_id] ?? null}
            selected={selected.has(channel.stream_id)}
            onToggle={toggle}
            onBackground={pickBackground}
            onPadding={pickPadding}
          />
        ))}
        {grid.spaceAfter > 0 && <div className="logo-editor-spacer" style={{ height: grid.spaceAfter }} aria-hidden="true" />}
      </div>
    );
  }

  return createPortal(
    <div className="epg-editor-overlay" onClick={(event) => { if (event.target === event.currentTarget) onClose?.(); }}>
      <div className="epg-editor-modal logo-editor-modal" role="dialog" aria-modal="true" aria-label={t('title')}>
        <header className="epg-editor-header logo-editor-header">
          <span className="logo-editor-mark" aria-hidden="true">🖼️</span>
          <div className="logo-editor-heading">
            <h2>
              {t('title')}
              {categoryName ? <span className="logo-editor-category">{` — ${categoryName}`}</span> : null}
            </h2>
            <p>{t('subtitle')}</p>
          </div>
          <span className="epg-editor-spacer" />
          <button type="button" className="logo-editor-close" title={t('close')} aria-label={t('close')} onClick={() => onClose?.()}>✕</button>
        </header>

        <div className="logo-editor-tools">
          <div className="logo-editor-search">
            <input
              type="text"
              value={search}
              placeholder={t('searchPlaceholder')}
              onChange={(event) => setSearch(event.target.value)}
            />
            {search && (
              <button type="button" title={t('clearSearch')} aria-label={t('clearSearch')} onClick={() => setSearch('')}>✕</button>
            )}
          </div>
          <div className="logo-editor-filters" role="group">
            {FILTERS.map((id) => (
              <button key={id} type="button" className={filter === id ? 'active' : ''} aria-pressed={filter === id} onClick={() => setFilter(id)}>
                {FILTER_MARKS[id] && <span aria-hidden="true">{`${FILTER_MARKS[id]} `}</span>}
                {t(`filter.${id}`, { count: counts[id] })}
              </button>
            ))}
          </div>
        </div>

        <div className="logo-editor-selection">
          <label className="logo-editor-select-all">
            <input type="checkbox" checked={allShownSelected} onChange={selectShown} />
            {selected.size > 0 ? t('selected', { count: selected.size }) : t('selectAll', { count: shown.length })}
          </label>
          <span className="epg-editor-spacer" />
          <div className="logo-editor-bulk" role="group">
            <span>{t('bulk.background')}</span>
            {bulkButton('bulk.light', () => applyBackground('light'), t(`bulk.light${scope}Title`))}
            {bulkButton('bulk.dark', () => applyBackground('dark'), t(`bulk.dark${scope}Title`))}
            {bulkButton('bulk.auto', () => applyBackground('auto'), t(`bulk.auto${scope}Title`))}
          </div>
          <div className="logo-editor-bulk" role="group">
            <span>{t('bulk.padding')}</span>
            {bulkButton('bulk.global', () => applyPadding(null), t('padding.globalTitle'), PADDING_MARKS.global)}
            {bulkButton('bulk.none', () => applyPadding('none'), t(`bulk.none${scope}Title`), PADDING_MARKS.none)}
            {bulkButton('bulk.default', () => applyPadding('default'), t(`bulk.default${scope}Title`), PADDING_MARKS.default)}
          </div>
        </div>

        <div ref={grid.scrollRef} className="logo-editor-scroll" onScroll={grid.onScroll}>
          {body}
        </div>

        <footer className="epg-editor-footer">
          {updated !== null
            ? <span className="epg-editor-saved">{t('updated', { count: updated })}</span>
            : changes.length > 0 && (
              <span className="logo-editor-unsaved">
                <span aria-hidden="true">● </span>
                {t('unsaved')}
              </span>
            )}
          <span className="epg-editor-spacer" />
          <button type="button" onClick={() => onClose?.()}>{t('cancel')}</button>
          <button type="button" className="primary" disabled={changes.length === 0 || saving} onClick={save}>
            {!saving && <span aria-hidden="true">💾 </span>}
            {t(saving ? 'saving' : 'save')}
          </button>
        </footer>
      </div>
    </div>,
    document.body,
  );
}
