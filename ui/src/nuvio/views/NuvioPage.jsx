import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../../settings/store.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { usePageBack } from '../../kit/usePageBack.js';
import { effectiveTmdbKey, findTmdbPersonId } from '../../vod/index.js';
import AddonsView from './AddonsView.jsx';
import DetailView from './DetailView.jsx';
import DiscoverView from './DiscoverView.jsx';
import HomeLayoutEditor from './HomeLayoutEditor.jsx';
import HomeView from './HomeView.jsx';
import LibraryView from './LibraryView.jsx';
import { NO_SERVICES, NuvioPageContext, listOr } from './pageContext.js';
import { ProfilePicker, SignInCard, TopBar, openNuvioSettings, useProfileChooser } from './Shell.jsx';
import { useModalDialog } from './useModalDialog.jsx';
import './nuvioPage.css';

const SCROLL_TOP_FROM_PX = 400;
const RESTORE_DELAY_MS = 50;
const NO_SLOTS = Object.freeze({});
const Passthrough = ({ children }) => children;

/** A top view: the history starts again there, and any open folder, title or person closes. */
export function showTopView(view) {
  useUIStore.setState({
    nuvioView: view, nuvioHistory: [{ view }], nuvioActiveMeta: null, nuvioActivePersonId: null,
    nuvioSelectedFolder: null, nuvioSelectedFolderCollectionTitle: '',
  });
}

/**
 * Back for the mouse's back button and Escape: the PIN dialog, the title or
 * person, the folder, the history, home, and last the page itself.
 */
export function nuvioBack({ pin, onClose }) {
  if (pin?.open) return pin.close();
  const ui = useUIStore.getState();
  const top = ui.nuvioHistory[ui.nuvioHistory.length - 1];
  if ((ui.nuvioActiveMeta || ui.nuvioView === 'person') && ui.nuvioHistory.length > 1) return ui.nuvioGoBack();
  if (ui.nuvioSelectedFolder) return useUIStore.setState({ nuvioSelectedFolder: null, nuvioSelectedFolderCollectionTitle: '' });
  if (ui.nuvioHistory.length > 1) return ui.nuvioGoBack();
  if ((top?.view ?? ui.nuvioView) !== 'home') return showTopView('home');
  return onClose?.();
}

/**
 * The Nuvio page: the signed-in profile's home, discover and search,
 * library and cloud, titles with their streams, and the page's settings.
 * `services` are the Nuvio client's stores and operations (see
 * pageContext.js); `slots` the views other features lend it (HoverCards,
 * ServiceRail, TraktRows, Person); `streamSettings` steer the stream list
 * and auto-play.
 */
export default function NuvioPage({ onClose, visible = true, streamSettings, services = NO_SERVICES, slots = NO_SLOTS }) {
  const { t } = useTranslation('nuvio');
  const given = slots ?? NO_SLOTS;
  const auth = services.useAuthStore(useShallow((s) => ({
    signedIn: Boolean(s.token), profile: s.activeProfile ?? null, hasProfiles: listOr(s.profiles).length > 0,
  })));
  const addons = listOr(services.useAddonStore((s) => s.enabledAddons));
  const watching = services.useContinueWatchingStore(useShallow((s) => ({ loading: Boolean(s.loading), count: listOr(s.items).length })));
  const ui = useUIStore(useShallow((s) => ({
    view: s.nuvioView, meta: s.nuvioActiveMeta, personId: s.nuvioActivePersonId, posterSize: s.nuvioPosterSize,
    top: s.nuvioHistory[s.nuvioHistory.length - 1], folder: s.nuvioSelectedFolder,
  })));
  const hoverOff = streamSettings?.showNuvioHoverDetails === false;
  const tmdbKey = useSettingsStore((s) => effectiveTmdbKey(null, s.tmdbApiKey));
  const dialog = useModalDialog();
  const chooser = useProfileChooser(services, dialog);
  const [query, setQuery] = useState('');
  const [scrolled, setScrolled] = useState(false);
  const scrollRef = useRef(null);
  const rootRef = useRef(null);
  const offsets = useRef({});

  const latest = useRef({});
  latest.current = { chooser, onClose, dialog, t, tmdbKey };

  // Changing the top view asks first while the settings editor holds an unsaved home layout.
  const changeView = useCallback((view) => {
    const go = () => {
      setQuery('');
      showTopView(view);
    };
    const state = useUIStore.getState();
    if (state.nuvioView === 'settings' && view !== 'settings' && state.nuvioHasUnsavedHomeLayout) {
      const { dialog: ask, t: text } = latest.current;
      ask.showConfirm(text('layout.unsavedTitle'), text('layout.unsavedQuestion'), async () => {
        try {
          await useUIStore.getState().nuvioTabSaveFn?.();
        } catch {
          return;
        }
        useUIStore.setState({ nuvioHasUnsavedHomeLayout: false });
        go();
      }, () => {
        useUIStore.setState({ nuvioHasUnsavedHomeLayout: false });
        go();
      }, text('layout.saveAnswer'), text('layout.discard'));
      return;
    }
    go();
  }, []);

  const openMeta = useCallback((meta, { videoId = null } = {}) => {
    if (!meta) return;
    const state = useUIStore.getState();
    if (scrollRef.current) offsets.current[state.nuvioView] = scrollRef.current.scrollTop;
    useUIStore.setState({ nuvioPreselectVideoId: videoId });
    state.nuvioNavigate({ view: 'detail', meta });
  }, []);
  const openItem = useCallback((item) => {
    if (!item) return;
    const videoId = item.season && item.episode ? `${item.id}:${item.season}:${item.episode}` : null;
    openMeta(item, { videoId });
  }, [openMeta]);
  const openPerson = useCallback(async (person) => {
    const key = latest.current.tmdbKey;
    const personId = person?.id ?? await Promise.resolve().then(() => (key ? findTmdbPersonId(key, person.name) : null)).catch(() => null);
    if (personId) useUIStore.getState().nuvioNavigate({ view: 'person', personId });
  }, []);
  const openSearchCatalog = useCallback((catalogKey) => {
    setQuery('');
    useUIStore.getState().nuvioNavigate({ view: 'search', catalogKey });
  }, []);

  // Continue watching follows the profile, pushed progress and the clock while the page lives.
  useEffect(() => services.startContinueWatching?.(), [services]);
  const everLoaded = useRef(false);
  if (!watching.loading) everLoaded.current = true;

  // A new view starts at its top; home and search come back to where they were.
  const shownKey = `${ui.view}:${ui.meta?.id ?? ''}:${ui.personId ?? ''}:${ui.folder?.id ?? ''}`;
  useEffect(() => {
    const box = scrollRef.current;
    if (!box) return undefined;
    box.scrollTop = 0;
    const saved = !ui.meta && !ui.folder ? offsets.current[ui.view] : undefined;
    if (saved === undefined) return undefined;
    delete offsets.current[ui.view];
    const timer = setTimeout(() => { box.scrollTop = saved; }, RESTORE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [shownKey]); // eslint-disable-line react-hooks/exhaustive-deps

  const back = useCallback(() => {
    const now = latest.current;
    nuvioBack({ pin: { open: now.chooser.pinOpen, close: now.chooser.closePin }, onClose: now.onClose });
  }, []);
  usePageBack({ visible, rootRef, back, blocked: () => latest.current.dialog.isOpen });

  const context = useMemo(() => ({
    services, addons, openMeta, openItem, openPerson, openSearchCatalog, scrollRef, slots: given, dialog, openSettings: openNuvioSettings,
  }), [services, addons, openMeta, openItem, openPerson, openSearchCatalog, given, dialog]);

  const onQuery = (text) => {
    setQuery(text);
    if (useUIStore.getState().nuvioView !== 'search' || useUIStore.getState().nuvioActiveMeta) showTopView('search');
  };

  let main;
  if (!auth.signedIn) main = <SignInCard />;
  else if (!auth.profile && auth.hasProfiles) main = <ProfilePicker chooser={chooser} />;
  else if (watching.loading && !everLoaded.current && watching.count === 0) main = <p className="nuvio-hint nuvio-center">{t('home.loadingSynced')}</p>;
  else if (ui.meta) main = <DetailView key={ui.meta.id} streamSettings={streamSettings} />;
  else if (ui.view === 'home') main = <HomeView />;
  else if (ui.view === 'library') main = <LibraryView />;
  else if (ui.view === 'search') main = <DiscoverView query={query} catalogKey={ui.top?.view === 'search' ? ui.top.catalogKey : undefined} />;
  else if (ui.view === 'addons') main = <AddonsView />;
  else if (ui.view === 'settings') {
    main = <div className="nuvio-settings">{services.SettingsView ? <services.SettingsView /> : <HomeLayoutEditor services={services} />}</div>;
  } else if (ui.view === 'person' && given.Person) {
    main = <given.Person personId={ui.personId} onOpenItem={openItem} onSearch={(text) => { showTopView('search'); setQuery(text); }} />;
  }
  const HoverCards = given.HoverCards ?? Passthrough;
  return (
    <NuvioPageContext.Provider value={context}>
      <HoverCards addons={addons} disabled={hoverOff}>
        <div className="nuvio-page" ref={rootRef} style={{ '--nuvio-poster-width': `${ui.posterSize}px` }}>
          {auth.signedIn && <TopBar onView={changeView} chooser={chooser} query={query} onQuery={onQuery} />}
          <main className="nuvio-main" ref={scrollRef} onScroll={(event) => setScrolled(event.currentTarget.scrollTop > SCROLL_TOP_FROM_PX)}>
            {main}
          </main>
          {scrolled && (
            <button type="button" className="nuvio-scroll-top" onClick={() => scrollRef.current?.scrollTo?.({ top: 0, behavior: 'smooth' })}>
              {t('home.scrollToTop')}
            </button>
          )}
          {chooser.pinDialog}
          <dialog.ModalComponent />
        </div>
      </HoverCards>
    </NuvioPageContext.Provider>
  );
}
