import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../settings/store.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { LineIcon } from '../../kit/icons.jsx';
import { ROW_ITEMS, addonCatalogRows, capitalize, filterRows } from './catalogs.js';
import Hero from './Hero.jsx';
import MetaCard from './MetaCard.jsx';
import ProgressCard from './ProgressCard.jsx';
import Row, { RESTORE_DELAY_MS } from './Row.jsx';
import { useStremioPage } from './pageContext.js';
import { useStremioAuthStore } from './services.js';
import { useAccountLists } from './useAccountLists.js';
import { useCatalog } from './useCatalog.js';
import { continueWatching } from './watching.js';

export const SCROLL_TOP_AFTER_PX = 400;
export const HOME_SCROLL_KEY = 'home-vertical';
const CONTINUE_KEY = 'recently-watched';
const ROW_EXTRA = Object.freeze({ limit: ROW_ITEMS });

/** "Name — Type", the title of an addon catalog's row. */
export function useRowTitle() {
  const { t } = useTranslation('stremio');
  return (row) => t('page.home.rowTitle', { name: row.name, type: capitalize(row.type) });
}

function CatalogRow({ row, title, onSeeAll }) {
  const { openItem } = useStremioPage();
  const { metas, loading } = useCatalog(row.addon, row.catalog.type, row.catalog.id, ROW_EXTRA);
  const items = metas.slice(0, ROW_ITEMS);
  const landscape = items.length > 0 && items[0].posterShape === 'landscape';
  return (
    <Row title={title} items={items} loading={loading} scrollKey={title} landscape={landscape} onSeeAll={onSeeAll}>
      {(meta) => <MetaCard key={`${meta.type}:${meta.id}`} meta={meta} landscape={landscape} onOpen={openItem} />}
    </Row>
  );
}

function ContinueWatchingRow() {
  const { t } = useTranslation('stremio');
  const { openMeta, resumeEntry } = useStremioPage();
  const lists = useAccountLists();
  const entries = useMemo(() => continueWatching({
    useAccount: lists.useProgress, items: lists.items, history: lists.history, videosOf: lists.videosOf,
  }), [lists.useProgress, lists.items, lists.history, lists.videosOf]);
  const remove = (entry) => {
    Promise.resolve()
      .then(() => useStremioAuthStore.getState().dismissFromContinueWatching(entry.id, entry.type))
      .catch(() => {});
  };
  return (
    <Row title={t('page.home.continueWatching')} items={entries} scrollKey={CONTINUE_KEY}>
      {(entry) => <ProgressCard key={entry.id} entry={entry} onResume={resumeEntry ?? openMeta} onRemove={remove} />}
    </Row>
  );
}

/**
 * The home view: the filter, the hero, continue watching, the streaming
 * platforms, Trakt and addon rows. "See all" of an addon row opens
 * discover on it.
 */
export default function HomeView() {
  const { t } = useTranslation('stremio');
  const { addons, scrollRef, slots, openItem } = useStremioPage();
  const rowTitle = useRowTitle();
  const [filter, setFilter] = useState('');
  const [scrolled, setScrolled] = useState(false);
  const traktFirst = useSettingsStore((s) => s.traktCatalogsBeforeAddon === true);
  const traktLinked = useSettingsStore((s) => Boolean(s.traktEnabled && s.traktAccessToken));
  const rows = useMemo(() => addonCatalogRows(addons), [addons]);
  const shown = filterRows(rows, filter);
  const { TraktRows, ServiceRail } = slots;

  // The vertical offset is kept as the user scrolls and comes back with the view.
  useEffect(() => {
    const box = scrollRef.current;
    if (!box) return undefined;
    const saved = useUIStore.getState().stremioCatalogScrollPositions[HOME_SCROLL_KEY];
    const timer = saved ? setTimeout(() => { box.scrollTop = saved; }, RESTORE_DELAY_MS) : null;
    const onScroll = () => {
      setScrolled(box.scrollTop > SCROLL_TOP_AFTER_PX);
      useUIStore.getState().setStremioCatalogScrollPosition(HOME_SCROLL_KEY, box.scrollTop);
    };
    box.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      clearTimeout(timer);
      box.removeEventListener('scroll', onScroll);
    };
  }, [scrollRef]);

  const seeAll = (row) => useUIStore.setState({
    stremioSelectedAddonId: row.addon.id, stremioSelectedCatalogId: row.catalog.id, stremioSelectedCatalogType: row.catalog.type,
    stremioSelectedCloudCatalogKey: null,
  });
  const withTrakt = Boolean(TraktRows) && traktLinked;
  const trakt = withTrakt ? <TraktRows filter={filter} /> : null;
  let empty = null;
  if (shown.length === 0 && !withTrakt) {
    empty = <p className="strem-empty">{filter.trim() ? t('page.home.noMatch') : t('page.home.noCatalogs')}</p>;
  }
  return (
    <div className="strem-home">
      <div className="strem-filter">
        <LineIcon d="M10 17a7 7 0 1 1 0-14 7 7 0 0 1 0 14zm11 4l-6-6" size={15} />
        <input
          type="search"
          value={filter}
          placeholder={t('page.home.filter')}
          aria-label={t('page.home.filter')}
          onChange={(event) => setFilter(event.target.value)}
        />
      </div>
      {rows.length > 0 && <Hero addons={addons} onOpen={openItem} />}
      {rows.length > 0 && <ContinueWatchingRow />}
      {ServiceRail && (rows.length > 0 || withTrakt) && <ServiceRail onOpenItem={openItem} />}
      {traktFirst && trakt}
      {shown.map((row) => <CatalogRow key={row.key} row={row} title={rowTitle(row)} onSeeAll={() => seeAll(row)} />)}
      {!traktFirst && trakt}
      {empty}
      {scrolled && (
        <button type="button" className="strem-scroll-top" aria-label={t('page.home.scrollTop')} title={t('page.home.scrollTop')}
          onClick={() => scrollRef.current?.scrollTo?.({ top: 0, behavior: 'smooth' })}>
          <LineIcon d="M5 15l7-7 7 7" size={18} />
        </button>
      )}
    </div>
  );
}
