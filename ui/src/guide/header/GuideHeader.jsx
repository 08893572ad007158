import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLiveQuery } from '../../library/useLiveQuery.js';
import { EpgEditorModal, useToastStore } from '../../epg/index.js';
import { FailoverGroupList } from '../../failover/index.js';
import { CustomGroupManager, FavoritesManager } from '../../live/index.js';
import { ChannelManager } from '../../sourceSettings/index.js';
import { openCustomPlaylistsManager } from '../playlists/opener.js';
import { formatClock } from '../layout.js';
import { classifyCategory, showSourceKey, toolButtons } from './classify.js';
import { applyEpgShift, defaultSourceServices, readEpgShift, refreshSource } from './sourceTools.js';
import EpgShiftDialog from './EpgShiftDialog.jsx';
import './header.css';

const FACT_TABLES = ['custom_groups', 'playlist_category_links', 'categories'];
const NO_FACTS = {};

/** What the library says about a selection: custom group, linked category or plain category. */
export async function loadCategoryFacts(query, categoryId) {
  const id = categoryId === null || categoryId === undefined ? '' : String(categoryId);
  if (!id) return NO_FACTS;
  if (id.startsWith('__plcat_')) {
    const [link] = await query('SELECT id, playlist_id FROM playlist_category_links WHERE id = ?', [id.slice('__plcat_'.length)]);
    return { link: link ?? null };
  }
  if (id.startsWith('__') || id.startsWith('playlist:')) return NO_FACTS;
  const [[group], [category]] = await Promise.all([
    query('SELECT group_id, name FROM custom_groups WHERE group_id = ?', [id]),
    query('SELECT source_id FROM categories WHERE category_id = ?', [id]),
  ]);
  return { isCustomGroup: Boolean(group), groupName: group?.name ?? '', categorySourceId: category?.source_id ?? null };
}

/** Source id -> name from the stored sources, and custom playlists under both "playlist:" + id and their bare id. */
export async function loadSourceNames(services) {
  const names = new Map();
  for (const source of (await services.readSources().catch(() => null)) ?? []) {
    if (source?.id !== undefined) names.set(String(source.id), source.name ?? String(source.id));
  }
  const playlists = await services.query('SELECT playlist_id, name FROM custom_playlists').catch(() => []);
  for (const playlist of playlists) {
    names.set(`playlist:${playlist.playlist_id}`, playlist.name);
    names.set(String(playlist.playlist_id), playlist.name);
  }
  return names;
}

function readToggle(key) {
  try {
    return key ? localStorage.getItem(key) === 'true' : false;
  } catch {
    return false;
  }
}

/**
 * The state behind the guide header: what the selection is, which toggle and
 * tools it gets, the refresh and EPG shift of its source and the dialogs the
 * tools open. `rows` are the channels with their source names for the grid.
 */
export function useGuideHeader({
  categoryId = null, categoryName = '', channels = [], sortOrder, hidden = [], mode = 'normal', onListChanged,
  services = defaultSourceServices,
}) {
  const { t } = useTranslation('epg');
  const facts = useLiveQuery(() => loadCategoryFacts(services.query, categoryId), ['guideHeaderFacts', categoryId ?? null],
    NO_FACTS, 0, FACT_TABLES);
  const channelSourceKey = [...new Set(channels.map((c) => String(c.source_id)))].sort().join('\n');
  const info = useMemo(() => classifyCategory(categoryId, {
    ...facts, channelSourceIds: channelSourceKey ? channelSourceKey.split('\n') : [],
  }), [categoryId, facts, channelSourceKey]);
  const buttons = toolButtons(info, { hidden, mode, channelCount: channels.length });

  const toggleKey = showSourceKey(info, mode);
  const [toggles, setToggles] = useState({});
  const toggleOn = toggleKey ? (toggles[toggleKey] ?? readToggle(toggleKey)) : false;
  const setToggle = (on) => {
    if (!toggleKey) return;
    try {
      localStorage.setItem(toggleKey, on ? 'true' : 'false');
    } catch {
      // the choice still holds for this session
    }
    setToggles((current) => ({ ...current, [toggleKey]: on }));
  };

  // Read once: rows only need names when the source line is on.
  const [sourceNames, setSourceNames] = useState(null);
  useEffect(() => {
    if (!toggleOn || sourceNames) return undefined;
    let current = true;
    loadSourceNames(services).then((names) => { if (current) setSourceNames(names); });
    return () => { current = false; };
  }, [toggleOn, sourceNames, services]);
  const rows = useMemo(() => (toggleOn && sourceNames
    ? channels.map((c) => (c.source_name ? c : { ...c, source_name: sourceNames.get(String(c.source_id)) ?? c.source_id }))
    : channels), [channels, toggleOn, sourceNames]);

  const shiftSource = buttons.includes('epg-shift') ? info.sourceId : null;
  const shift = useLiveQuery(() => readEpgShift(services, shiftSource).catch(() => 0), ['guideHeaderShift', shiftSource],
    0, 0, ['programs', 'sourcesMeta']);

  const [refresh, setRefresh] = useState(null);
  const mounted = useRef(true);
  useEffect(() => () => { mounted.current = false; }, []);
  const startRefresh = async () => {
    if (refresh || !info.sourceId) return;
    setRefresh({ text: '' });
    const ok = await refreshSource(services, info.sourceId, (text) => { if (mounted.current) setRefresh({ text }); }, {
      starting: t('header.starting'), updatingGlobalEpg: t('header.updatingGlobalEpg'),
    });
    if (!mounted.current) return;
    setRefresh(null);
    if (ok) onListChanged?.();
  };

  const applyShift = useCallback(async (hours) => {
    const result = await applyEpgShift(services, shiftSource, hours);
    if (result.restored) useToastStore.getState().addToast(t('header.shiftFailed'), 'error');
    return result;
  }, [services, shiftSource, t]);

  const [dialog, setDialog] = useState(null);
  useEffect(() => setDialog(null), [categoryId]);
  const closeAndRead = () => {
    setDialog(null);
    onListChanged?.();
  };
  let dialogs = null;
  if (dialog === 'favorites') {
    dialogs = (
      <FavoritesManager
        sourceId={info.kind === 'favoritesOfSource' ? info.sourceId : undefined}
        onClose={() => setDialog(null)}
        onChange={() => onListChanged?.()}
      />
    );
  } else if (dialog === 'channels' && info.kind === 'customGroup') {
    dialogs = <CustomGroupManager groupId={info.id} groupName={facts.groupName || t('header.customGroup')} onClose={closeAndRead} />;
  } else if (dialog === 'channels') {
    dialogs = (
      <ChannelManager
        categoryId={info.kind === 'linked' ? `link:${info.linkId}` : info.id}
        categoryName={categoryName}
        sourceId={info.sourceId}
        sortOrder={sortOrder}
        onClose={closeAndRead}
        onChange={() => onListChanged?.()}
      />
    );
  } else if (dialog === 'epgEditor') {
    dialogs = (
      <EpgEditorModal channelList={channels} channelListName={categoryName} sourceId={info.sourceId} sourceName={categoryName}
        onClose={() => setDialog(null)} />
    );
  } else if (dialog === 'shift') {
    dialogs = <EpgShiftDialog initialHours={shift} onApply={applyShift} onClose={() => setDialog(null)} />;
  } else if (dialog === 'failoverGroups') {
    dialogs = <FailoverGroupList onClose={() => setDialog(null)} />;
  }

  // A source's own category is probed as such; any other list as the channels it shows.
  const openProbe = typeof window.openChannelProbe === 'function'
    ? () => (info.kind === 'category'
      ? window.openChannelProbe(info.sourceId, info.id)
      : window.openChannelProbe(null, info.id, channels))
    : null;

  return {
    info, buttons, toggleKey, toggleOn, setToggle, rows, shift, refresh, startRefresh, dialogs, openProbe,
    showNameLine: toggleOn,
    open: setDialog,
  };
}

const shiftButtonText = (t, hours) => (hours === 0 ? t('header.epgShift') : t('header.shiftHours', { hours: `${hours > 0 ? '+' : ''}${hours}` }));

/** The tool buttons of the selection; the header shows them, and the three-column pane's toolbar in that mode. */
export function GuideToolButtons({ header }) {
  const { t } = useTranslation('epg');
  const { buttons, info, refresh, shift } = header;
  if (buttons.length === 0) return null;
  const render = {
    'manage-channels': () => (
      <button key="manage-channels" type="button" onClick={() => header.open('channels')}>
        {info.kind === 'customGroup' ? t('header.manageCustomGroup') : t('header.manageChannels')}
      </button>
    ),
    'refresh-source': () => (
      <button key="refresh-source" type="button" disabled={Boolean(refresh)} onClick={header.startRefresh}>
        {refresh
          ? <><span className="guide-header-spinner" aria-hidden="true">⟳</span>{refresh.text || t('header.refreshing')}</>
          : t('header.refreshSource')}
      </button>
    ),
    'epg-shift': () => (
      <button key="epg-shift" type="button" onClick={() => header.open('shift')}>{shiftButtonText(t, shift)}</button>
    ),
    'epg-editor': () => <button key="epg-editor" type="button" onClick={() => header.open('epgEditor')}>{t('header.epgEditor')}</button>,
    'playlist-editor': () => (
      <button key="playlist-editor" type="button" onClick={() => openCustomPlaylistsManager()}>{t('header.playlistEditor')}</button>
    ),
    'failover-group': () => (
      <button key="failover-group" type="button" onClick={() => header.open('failoverGroups')}>{t('header.failoverGroup')}</button>
    ),
    'channel-probe': () => header.openProbe && (
      <button key="channel-probe" type="button" title={t('header.streamProbeTitle')} onClick={header.openProbe}>
        {t('header.streamProbe')}
      </button>
    ),
  };
  return <div className="guide-header-tools">{buttons.map((id) => render[id]?.())}</div>;
}

/**
 * The header's left side: the clock, "Manage Favorites" in favourites, the
 * show-source toggle and, when `tools` is set, the tool buttons.
 */
export default function GuideHeader({ header, clock, clockFormat, tools = true }) {
  const { t } = useTranslation('epg');
  const { info, toggleKey, toggleOn } = header;
  const multi = toggleKey === 'showCategorySourceName';
  const toggleTitle = multi
    ? `${t('header.showSourceTitle')} — ${t('header.sourceCount', { count: info.sourceCount })}`
    : t('header.showSourceTitle');
  return (
    <>
      <span className="guide-current-time">{formatClock(clock, clockFormat)}</span>
      {info.favorites && (
        <button type="button" title={t('header.manageFavoritesTitle')} onClick={() => header.open('favorites')}>
          {`★ ${t('header.manageFavorites')}`}
        </button>
      )}
      {toggleKey && (
        <button
          type="button"
          className={toggleOn ? 'active-toggle' : undefined}
          aria-pressed={toggleOn}
          title={toggleTitle}
          onClick={() => header.setToggle(!toggleOn)}
        >
          {`${toggleOn ? '📋' : '📄'} ${t('header.showSource')}`}
          {multi && <span className="guide-header-hint">{info.sourceCount}</span>}
        </button>
      )}
      {tools && <GuideToolButtons header={header} />}
    </>
  );
}

const POPOUT_MODES = ['off', 'popout', 'external'];

/** The pop-out mode switch; a click asks the owner of the mode for the next one. */
export function PopoutModeSwitch({ mode = 'off', onNext }) {
  const { t } = useTranslation('epg');
  const shown = POPOUT_MODES.includes(mode) ? mode : 'off';
  return (
    <button type="button" className="guide-popout-mode" title={t(`header.popoutTitle.${shown}`)} onClick={() => onNext?.()}>
      {t(`header.popout.${shown}`)}
    </button>
  );
}
