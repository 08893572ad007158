import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useUIStore } from '../../uiState/uiStore.js';
import { buildLayoutItems, dropIndex, hasUnsavedLayout, layoutBlob, layoutSwitches, moveItem } from './layout.js';
import { MAX_HERO_SOURCES, readCwStyle, readHeroSources, writeCwStyle, writeHeroSources } from './localKeys.js';
import { listOr } from './pageContext.js';
import { useModalDialog } from './useModalDialog.jsx';

const SWITCHES = [['hideUnreleased', 'hideUnreleased'], ['hideUnderline', 'hideUnderline'], ['landscape', 'landscape']];
const STYLES = ['card', 'wide', 'poster'];

const heroSourceOf = (item) => (item.kind === 'collection'
  ? { key: item.key, isCollection: true, collectionId: String(item.collection.id), title: item.collection.title ?? '' }
  : { key: item.key, baseUrl: item.addon.baseUrl ?? '' });

/**
 * The "Homepage Layout Customization" section of the Nuvio settings: the
 * switches, the continue-watching style, the hero sources and the row order.
 * While it is open it publishes whether it holds unsaved changes and its save
 * operation in the UI store. `services` as the Nuvio page takes them.
 */
export default function HomeLayoutEditor({ services }) {
  const { t } = useTranslation('nuvio');
  const dialog = useModalDialog();
  const layout = services.useAuthStore((s) => s.homeCatalogSettings ?? null);
  const collections = listOr(services.useCollectionStore((s) => s.collections));
  const addons = listOr(services.useAddonStore((s) => s.enabledAddons));
  const built = useMemo(() => buildLayoutItems({ collections, addons, layout, t }), [collections, addons, layout, t]);
  const [switches, setSwitches] = useState(() => layoutSwitches(layout));
  const [items, setItems] = useState(built);
  const [cwStyle, setCwStyle] = useState(readCwStyle);
  const [hero, setHero] = useState(readHeroSources);
  const [dragging, setDragging] = useState(null);
  const listRef = useRef(null);
  useEffect(() => {
    setItems(built);
    setSwitches(layoutSwitches(layout));
  }, [built, layout]);

  const unsaved = hasUnsavedLayout(layout, switches, items);
  const save = async () => {
    try {
      await services.useAuthStore.getState().updateHomeCatalogSettings(layoutBlob(switches, items));
      dialog.showSuccess(t('layout.savedTitle'), t('layout.saved'));
    } catch (failure) {
      dialog.showError(t('layout.saveFailedTitle'), failure?.message || t('layout.saveFailed'));
      throw failure;
    }
  };
  // The published operation stays one function and always saves what the editor shows now.
  const saveRef = useRef(save);
  saveRef.current = save;
  const publishedSave = useCallback(() => saveRef.current(), []);
  useEffect(() => {
    useUIStore.setState({ nuvioHasUnsavedHomeLayout: unsaved, nuvioTabSaveFn: publishedSave });
  }, [unsaved, publishedSave]);
  useEffect(() => () => useUIStore.setState({ nuvioHasUnsavedHomeLayout: false, nuvioTabSaveFn: null }), []);

  const reset = () => dialog.showConfirm(t('layout.resetTitle'), t('layout.resetQuestion'), async () => {
    try {
      await services.useAuthStore.getState().updateHomeCatalogSettings({
        hide_unreleased_content: false, hide_catalog_underline: false, landscape_posters: false, items: [],
      });
      dialog.showSuccess(t('layout.resetTitle'), t('layout.resetDone'));
    } catch (failure) {
      dialog.showError(t('layout.saveFailedTitle'), failure?.message || t('layout.saveFailed'));
    }
  });
  const update = (index, change) => setItems((list) => list.map((item, at) => (at === index ? { ...item, ...change } : item)));
  const toggleHero = (item) => {
    const chosen = hero.some((source) => source.key === item.key);
    if (!chosen && hero.length >= MAX_HERO_SOURCES) return;
    const next = chosen ? hero.filter((source) => source.key !== item.key) : [...hero, heroSourceOf(item)];
    setHero(next);
    writeHeroSources(next);
  };
  const drop = (event) => {
    if (dragging === null || !listRef.current) return;
    const rects = [...listRef.current.querySelectorAll('.nuvio-layout__item')].map((node) => node.getBoundingClientRect());
    setItems((list) => moveItem(list, dragging, dropIndex(rects, event.clientY)));
    setDragging(null);
  };

  return (
    <section className="nuvio-layout" aria-labelledby="nuvio-layout-title">
      <h3 id="nuvio-layout-title">{t('layout.title')}</h3>
      <div className="nuvio-layout__switches">
        {SWITCHES.map(([name, label]) => (
          <label key={name} className="nuvio-switch">
            <input type="checkbox" checked={switches[name]} onChange={(event) => setSwitches({ ...switches, [name]: event.target.checked })} />
            <span>{t(`layout.${label}`)}</span>
          </label>
        ))}
      </div>
      <div className="nuvio-layout__group">
        <h4>{t('layout.cwStyle')}</h4>
        <div className="nuvio-chips">
          {STYLES.map((style) => (
            <button key={style} type="button" className={`nuvio-chip${cwStyle === style ? ' is-active' : ''}`} aria-pressed={cwStyle === style}
              onClick={() => { setCwStyle(style); writeCwStyle(style); }}>
              {t(`layout.styles.${style}`)}
            </button>
          ))}
        </div>
      </div>
      <div className="nuvio-layout__group">
        <h4>{t('layout.heroTitle')}</h4>
        <p className="nuvio-muted">{t('layout.heroSelected', { count: hero.length })}</p>
        <div className="nuvio-layout__hero">
          {items.map((item) => (
            <label key={item.key} className="nuvio-switch">
              <input type="checkbox" checked={hero.some((source) => source.key === item.key)}
                disabled={!hero.some((source) => source.key === item.key) && hero.length >= MAX_HERO_SOURCES} onChange={() => toggleHero(item)} />
              <span>{item.title}</span>
            </label>
          ))}
        </div>
        <button type="button" className="nuvio-button" onClick={() => { setHero([]); writeHeroSources([]); }}>{t('layout.heroReset')}</button>
      </div>
      <div className="nuvio-layout__group">
        <h4>{t('layout.order')}</h4>
        <ol className="nuvio-layout__list" ref={listRef} onPointerUp={drop}>
          {items.map((item, index) => (
            <li key={item.key} className={`nuvio-layout__item${dragging === index ? ' is-dragging' : ''}`}>
              <span className="nuvio-layout__handle" role="button" tabIndex={-1} aria-label={t('layout.drag')}
                onPointerDown={(event) => { event.preventDefault(); setDragging(index); }}>⋮⋮</span>
              <input type="checkbox" checked={item.enabled} aria-label={t('layout.enable', { title: item.title })}
                onChange={(event) => update(index, { enabled: event.target.checked })} />
              <span className="nuvio-layout__names">
                <input type="text" value={item.customTitle} placeholder={item.title} aria-label={t('layout.customTitle', { title: item.title })}
                  onChange={(event) => update(index, { customTitle: event.target.value })} />
                <span className="nuvio-muted nuvio-small">{item.subtitle}</span>
              </span>
              <button type="button" className="nuvio-icon-button" aria-label={t('layout.up')} disabled={index === 0}
                onClick={() => setItems((list) => moveItem(list, index, index - 1))}>▲</button>
              <button type="button" className="nuvio-icon-button" aria-label={t('layout.down')} disabled={index === items.length - 1}
                onClick={() => setItems((list) => moveItem(list, index, index + 1))}>▼</button>
            </li>
          ))}
        </ol>
      </div>
      <div className="nuvio-layout__buttons">
        <button type="button" className="nuvio-button is-primary" onClick={() => save().catch(() => {})}>{t('layout.save')}</button>
        <button type="button" className="nuvio-button" onClick={reset}>{t('layout.reset')}</button>
      </div>
      <dialog.ModalComponent />
    </section>
  );
}
