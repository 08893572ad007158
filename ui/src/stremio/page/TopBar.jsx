import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useUIStore } from '../../uiState/uiStore.js';
import { LineIcon } from '../../kit/icons.jsx';
import { useSearchHistory } from '../../channels/index.js';
import { PosterSizeSlider } from '../../vod/index.js';
import { firstCatalog } from './catalogs.js';
import { MIN_QUERY } from './SearchView.jsx';
import { accountInitial } from './services.js';

const SEARCH_ICON = 'M10 17a7 7 0 1 1 0-14 7 7 0 0 1 0 14zm11 4l-6-6';
const CROSS = 'M6 6l12 12M18 6L6 18';

function SearchBox() {
  const { t } = useTranslation('stremio');
  const stored = useUIStore((s) => s.stremioSearchQuery);
  const [text, setText] = useState(stored);
  const [open, setOpen] = useState(false);
  const box = useRef(null);
  const { history, addToHistory, removeFromHistory, clearHistory } = useSearchHistory('stremio');
  useEffect(() => setText(stored), [stored]);
  useEffect(() => {
    if (!open) return undefined;
    const onPress = (event) => {
      if (!box.current?.contains(event.target)) setOpen(false);
    };
    window.addEventListener('mousedown', onPress);
    return () => window.removeEventListener('mousedown', onPress);
  }, [open]);
  const search = (value) => {
    const query = String(value ?? '').trim();
    if (query !== '') addToHistory(query);
    setText(query);
    setOpen(false);
    const ui = useUIStore.getState();
    ui.setStremioSearchQuery(query);
    ui.setStremioView(query.length >= MIN_QUERY ? 'search' : 'home');
  };
  const clear = () => {
    setText('');
    const ui = useUIStore.getState();
    ui.setStremioSearchQuery('');
    ui.setStremioView('home');
  };
  return (
    <form
      className="strem-search-box"
      role="search"
      ref={box}
      onSubmit={(event) => {
        event.preventDefault();
        search(text);
      }}
    >
      <LineIcon d={SEARCH_ICON} size={15} />
      <input
        type="text"
        value={text}
        placeholder={t('page.topBar.search')}
        aria-label={t('page.topBar.search')}
        onChange={(event) => setText(event.target.value)}
        onFocus={() => setOpen(true)}
      />
      {text !== '' && (
        <button type="button" className="strem-search-box__clear" aria-label={t('page.topBar.clearSearch')} onClick={clear}>
          <LineIcon d={CROSS} size={13} />
        </button>
      )}
      {open && history.length > 0 && (
        <div className="strem-search-box__history" role="listbox" aria-label={t('page.topBar.recentSearches')}>
          {history.map((entry) => (
            <div key={entry} className="strem-search-box__entry" role="option" aria-selected={false}>
              <button type="button" onClick={() => search(entry)}>{entry}</button>
              <button type="button" className="strem-search-box__remove" aria-label={t('page.topBar.removeSearch', { text: entry })}
                onClick={() => removeFromHistory(entry)}>
                <LineIcon d={CROSS} size={12} />
              </button>
            </div>
          ))}
          <button type="button" className="strem-search-box__clear-all" onClick={clearHistory}>{t('page.topBar.clearHistory')}</button>
        </div>
      )}
    </form>
  );
}

/**
 * The page's top bar: the poster size, the views, the addon manager, the
 * settings, the account and the search box.
 */
export default function TopBar({ addons, user, signedIn, onManageAddons, onAccount }) {
  const { t } = useTranslation('stremio');
  const ui = useUIStore(useShallow((s) => ({
    view: s.stremioView,
    discovering: Boolean(s.stremioSelectedAddonId && s.stremioSelectedCatalogId && s.stremioSelectedCatalogType) || Boolean(s.stremioSelectedCloudCatalogKey),
    posterSize: s.stremioPosterSize,
  })));
  const goHome = () => {
    useUIStore.setState({
      stremioSelectedAddonId: null, stremioSelectedCatalogId: null, stremioSelectedCatalogType: null, stremioSelectedCloudCatalogKey: null,
    });
    useUIStore.getState().setStremioView('home');
  };
  const discover = () => {
    const store = useUIStore.getState();
    store.setStremioView('home');
    if (ui.discovering) return;
    const first = firstCatalog(addons);
    if (first) {
      useUIStore.setState({
        stremioSelectedAddonId: first.addon.id, stremioSelectedCatalogId: first.catalog.id, stremioSelectedCatalogType: first.catalog.type,
      });
    }
  };
  const tab = (label, onClick, active) => (
    <button type="button" className={`strem-nav__item${active ? ' is-active' : ''}`} aria-current={active ? 'page' : undefined} onClick={onClick}>
      {label}
    </button>
  );
  return (
    <header className="strem-top">
      <span className="strem-top__brand">{t('page.topBar.brand')}</span>
      <PosterSizeSlider value={ui.posterSize} onChange={(size) => useUIStore.getState().setStremioPosterSize(size)} />
      <nav className="strem-nav" aria-label={t('page.topBar.views')}>
        {tab(t('page.topBar.home'), goHome, ui.view === 'home' && !ui.discovering)}
        {tab(t('page.topBar.discover'), discover, ui.view === 'home' && ui.discovering)}
        {tab(t('page.topBar.library'), () => useUIStore.getState().setStremioView('library'), ui.view === 'library')}
        {tab(t('page.topBar.calendar'), () => useUIStore.getState().setStremioView('calendar'), ui.view === 'calendar')}
        {tab(t('page.topBar.manageAddons'), onManageAddons, false)}
        {tab(t('page.topBar.settings'), () => useUIStore.getState().setStremioView('settings'), ui.view === 'settings')}
      </nav>
      <SearchBox />
      {signedIn ? (
        <button type="button" className="strem-avatar" aria-label={t('page.topBar.account')} title={t('page.topBar.account')} onClick={onAccount}>
          {accountInitial(user)}
        </button>
      ) : (
        <button type="button" className="strem-button strem-button--primary" onClick={onAccount}>{t('page.topBar.logIn')}</button>
      )}
    </header>
  );
}
