import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../../settings/store.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { usePageBack } from '../../kit/usePageBack.js';
import CalendarView from './CalendarView.jsx';
import DetailView from './DetailView.jsx';
import DiscoverView from './DiscoverView.jsx';
import HomeView from './HomeView.jsx';
import LibraryView from './LibraryView.jsx';
import { RESTORE_DELAY_MS } from './Row.jsx';
import SearchView from './SearchView.jsx';
import TopBar from './TopBar.jsx';
import { resolveListItem } from './opening.js';
import { StremioPageContext } from './pageContext.js';
import {
  AddonManager, StremPlaybackPanel, StremioAccountDialog, fetchMeta, useStremioAddonStore, useStremioAuthStore,
} from './services.js';
import './stremioPage.css';

// Views whose scroll offset comes back when the user returns to them.
const RESTORED_VIEWS = new Set(['home', 'search']);
const NO_SLOTS = Object.freeze({});

const Passthrough = ({ children }) => children;

/**
 * Back, for Escape and the mouse's back button: the account dialog, the
 * addon manager, the previous view, home from search or settings, and last
 * the page itself.
 */
export function pageBack({ dialogs, onClose }) {
  if (dialogs.account) return dialogs.closeAccount();
  if (dialogs.addons) return dialogs.closeAddons();
  const ui = useUIStore.getState();
  if (ui.stremioHistory.length > 1) return ui.stremioGoBack();
  if (ui.stremioView === 'search' || ui.stremioView === 'settings') return ui.setStremioView('home');
  return onClose?.();
}

/**
 * The Stremio page: a browser over the enabled Stremio addons. `slots` holds
 * the views other features give it, each shown only when given:
 * `HoverCards` ({addons, children}: the hover card provider), `ServiceRail`
 * ({onOpenItem}: the streaming platforms row of home), `TraktRows` ({filter}: home's Trakt
 * rows), `trakt` ({Discover, openFirst}: the Trakt discover view),
 * `Local` ({initialFilter, locked, onOpenDetail}: the local files tab) and
 * `Person` ({personId, onOpenItem, onSearch}: a cast member) and
 * `Settings` (the Settings view: the "Strem Playback" settings with their
 * change handler). The stream settings (`streamSettings`) steer the stream
 * list.
 */
export default function StremioPage({ onClose, visible = true, streamSettings, slots = NO_SLOTS }) {
  const addons = useStremioAddonStore((s) => s.enabledAddons);
  const account = useStremioAuthStore(useShallow((s) => ({ signedIn: Boolean(s.authKey), user: s.user ?? null })));
  const ui = useUIStore(useShallow((s) => ({
    view: s.stremioView,
    discover: Boolean(s.stremioSelectedAddonId && s.stremioSelectedCatalogId && s.stremioSelectedCatalogType),
    traktKey: s.stremioSelectedCloudCatalogKey,
    personId: s.stremioActivePersonId,
    posterSize: s.stremioPosterSize,
  })));
  const [accountOpen, setAccountOpen] = useState(false);
  const [addonsOpen, setAddonsOpen] = useState(false);
  const scrollRef = useRef(null);
  const rootRef = useRef(null);
  const offsets = useRef({});
  const enabled = useMemo(() => (Array.isArray(addons) ? addons : []), [addons]);

  const latest = useRef({});
  latest.current = { accountOpen, addonsOpen, onClose, addons: enabled };

  const openMeta = useCallback((meta, preselect = {}) => {
    if (!meta) return;
    const ui = useUIStore.getState();
    if (scrollRef.current) offsets.current[ui.stremioView] = scrollRef.current.scrollTop;
    const videoId = preselect.videoId ?? null;
    useUIStore.setState({ stremioSelectedSeason: videoId ? preselect.season : undefined, stremioPreselectVideoId: videoId });
    ui.stremioNavigate({ view: 'detail', meta });
  }, []);
  const openItem = useCallback(async (item) => {
    const found = await resolveListItem(item, { addons: latest.current.addons, fetchMeta });
    if (found) openMeta(found.meta, found);
  }, [openMeta]);
  const resumeEntry = useCallback(async (entry, point) => {
    const meta = await Promise.resolve().then(() => fetchMeta(latest.current.addons, entry.type, entry.id)).catch(() => null);
    if (meta) openMeta(meta, point);
  }, [openMeta]);

  // A new view starts at its top; home and search come back to where they were.
  useEffect(() => {
    const box = scrollRef.current;
    if (!box) return undefined;
    const saved = RESTORED_VIEWS.has(ui.view) ? offsets.current[ui.view] : undefined;
    box.scrollTop = 0;
    if (saved === undefined) return undefined;
    delete offsets.current[ui.view];
    const timer = setTimeout(() => { box.scrollTop = saved; }, RESTORE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [ui.view, ui.personId]);

  const back = useCallback(() => {
    const now = latest.current;
    pageBack({
      dialogs: {
        account: now.accountOpen, addons: now.addonsOpen, closeAccount: () => setAccountOpen(false), closeAddons: () => setAddonsOpen(false),
      },
      onClose: now.onClose,
    });
  }, []);
  usePageBack({ visible, rootRef, back });

  const given = slots ?? NO_SLOTS;
  const context = useMemo(() => ({
    addons: enabled, openItem, openMeta, resumeEntry, scrollRef, slots: given,
  }), [enabled, openItem, openMeta, resumeEntry, given]);

  let main;
  if (ui.view === 'home') {
    if (ui.traktKey && given.trakt?.Discover) main = <given.trakt.Discover catalogKey={ui.traktKey} />;
    else main = ui.discover ? <DiscoverView /> : <HomeView />;
  } else if (ui.view === 'library') main = <LibraryView />;
  else if (ui.view === 'calendar') main = <CalendarView />;
  else if (ui.view === 'search') main = <SearchView />;
  else if (ui.view === 'detail') main = <DetailView streamSettings={streamSettings} />;
  else if (ui.view === 'settings') {
    main = <div className="strem-settings">{given.Settings ? <given.Settings /> : <StremPlaybackPanel values={streamSettings} />}</div>;
  }
  else if (ui.view === 'person' && given.Person) {
    main = (
      <given.Person
        personId={ui.personId}
        onOpenItem={openItem}
        onSearch={(text) => {
          useUIStore.getState().setStremioSearchQuery(text);
          useUIStore.getState().setStremioView('search');
        }}
      />
    );
  }
  const HoverCards = given.HoverCards ?? Passthrough;
  return (
    <StremioPageContext.Provider value={context}>
      <HoverCards addons={enabled}>
        <div className="strem-page" ref={rootRef} style={{ '--strem-poster-width': `${ui.posterSize}px` }}>
          <TopBar
            addons={enabled}
            user={account.user}
            signedIn={account.signedIn}
            onManageAddons={() => setAddonsOpen(true)}
            onAccount={() => setAccountOpen(true)}
          />
          <main className="strem-page__main" ref={scrollRef}>{main}</main>
          {addonsOpen && <AddonManager onClose={() => setAddonsOpen(false)} />}
          {accountOpen && <StremioAccountDialog onClose={() => setAccountOpen(false)} />}
        </div>
      </HoverCards>
    </StremioPageContext.Provider>
  );
}
