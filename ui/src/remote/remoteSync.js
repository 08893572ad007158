// The desktop end of the phone remote, apart from React: answers the phones' data requests, carries out their
// commands through the app root's operations and builds every message the phones receive.
import { failoverSettingsInfo, multiviewInfo, nowPlayingInfo, sportsEventInfo } from './records.js';
import { createRemoteGuide, loadRemoteCategoryTree } from './guide.js';
import { normalizeRemoteConfig } from './remoteConfig.js';

export const MAX_SPORTS_EVENTS = 20;
export const CACHED_SPORTS_EVENTS = 15;
export const MAX_EVENT_STREAMS = 8;
export const REMOTE_VOLUME_MAX = 200;

const isText = (value) => typeof value === 'string';
const isNumber = (value) => typeof value === 'number' && Number.isFinite(value);
const volumeOf = (inputs) => (isNumber(inputs.volume) ? inputs.volume : 100);

/**
 * The remote's work over injected services:
 * - `invoke(cmd, args)`: the native bridge; `query(sql, values)`: the library;
 * - `inputs()`: the app root's newest inputs and operations; `settings()`: the settings store's state with its
 *   setters; `sortOrder()`: the guide's channel sort order; `recentIds()`: recent stream ids, newest first;
 * - `getSources()`, `storage` (local storage), `now()` (milliseconds);
 * - `sports`: `getCachedLiveEvents`, `isLiveOrStarted`, `liveStatusText`, `isLiveCacheFresh`,
 *   `teamLinks(leagueId, teamId)`, `getGameStreams`, `gameSearchQueries`;
 * - `onCount(count)`: the connected phone count after each change.
 */
export function createRemoteSync(services) {
  const { invoke, query, inputs, settings, sortOrder, recentIds, getSources, storage, now, sports, onCount } = services;
  let count = 0;
  const guide = createRemoteGuide({
    query,
    recentIds,
    options: () => ({
      alwaysSortFavoritesAlphabetically: Boolean(settings().alwaysSortFavoritesAlphabetically),
      channelSortOrder: sortOrder(),
    }),
  });

  function broadcastToPhones(message) {
    return Promise.resolve()
      .then(() => invoke('remote_ws_broadcast', { payload: JSON.stringify(message) }))
      .catch(() => undefined);
  }

  const nowPlaying = () => {
    const { currentChannel, currentProgram } = inputs();
    return nowPlayingInfo(currentChannel, currentProgram, now());
  };
  const failover = () => {
    const state = settings();
    return failoverSettingsInfo(state.failoverAlwaysPlayPrimary, state.failoverKeepView, inputs().viewChannel);
  };
  const multiview = () => {
    const { multiviewLayout, multiviewSlots, multiviewEngineMode } = inputs();
    return multiviewInfo(multiviewLayout, multiviewSlots, multiviewEngineMode);
  };
  const categoryTree = () => loadRemoteCategoryTree({
    query,
    categories: inputs().categories ?? [],
    getSources,
    sortOrder: settings().categorySortOrder ?? 'default',
    storage,
  });

  async function sendGuideData(channels, categoryId, search) {
    const id = categoryId || '__favorites__';
    const text = isText(search) ? search : '';
    const records = channels.length ? await guide.guideRecords(channels, now()) : [];
    return broadcastToPhones({ type: 'guideData', categoryId: id, search: text, channels: records });
  }

  async function sendGuide(categoryId, search) {
    const id = isText(categoryId) && categoryId ? categoryId : '__favorites__';
    try {
      const channels = await guide.guideChannels(id, search);
      await sendGuideData(channels, id, search);
    } catch {
      // a reply that cannot be built is not sent
    }
  }

  async function streamsOf(event) {
    try {
      const texts = sports.gameSearchQueries(event?.homeTeam?.name, event?.awayTeam?.name, event?.league?.id, event?.title);
      return (await sports.getGameStreams(event?.id, texts, event?.league?.id, { limit: MAX_EVENT_STREAMS, priority: true })) ?? [];
    } catch {
      return [];
    }
  }

  async function sendSportsData() {
    const cached = sports.getCachedLiveEvents() ?? [];
    const on = cached.filter((event) => sports.isLiveOrStarted(event));
    const chosen = (on.length > 0 ? on : cached.slice(0, CACHED_SPORTS_EVENTS)).slice(0, MAX_SPORTS_EVENTS);
    const events = await Promise.all(chosen.map(async (event) => sportsEventInfo(event, {
      statusText: sports.liveStatusText(event),
      awayLinks: sports.teamLinks(event?.league?.id, event?.awayTeam?.id),
      homeLinks: sports.teamLinks(event?.league?.id, event?.homeTeam?.id),
      streams: await streamsOf(event),
    })));
    await broadcastToPhones({ type: 'sportsData', events });
    if (!sports.isLiveCacheFresh()) {
      await Promise.resolve().then(() => inputs().onRequestSportsRefresh?.()).catch(() => undefined);
    }
  }

  async function sendInitialState() {
    const current = inputs();
    const state = settings();
    const tree = await categoryTree();
    await broadcastToPhones({
      type: 'initialState',
      activeView: current.activeView,
      searchQuery: current.searchQuery ?? '',
      volume: volumeOf(current),
      muted: Boolean(current.isMuted),
      nowPlaying: nowPlaying(),
      categoryTree: tree,
      phoneRemoteConfig: state.phoneRemoteConfig,
      failoverSettings: failover(),
      multiview: multiview(),
    });
    await Promise.all([sendGuide('__favorites__', ''), sendSportsData().catch(() => undefined)]);
  }

  function handleClient(payload) {
    const event = payload?.event;
    if (event === 'connected') {
      count += 1;
      onCount?.(count);
      return sendInitialState();
    }
    if (event === 'disconnected') {
      count = Math.max(0, count - 1);
      onCount?.(count);
    }
    return Promise.resolve();
  }

  async function channelWhere(sql, value) {
    try {
      const rows = await query(sql, [value]);
      return rows[0] ?? null;
    } catch {
      return null;
    }
  }
  const channelById = (id) => channelWhere('SELECT * FROM channels WHERE stream_id = ? LIMIT 1', id);

  async function handleCommand(message) {
    if (!message || typeof message !== 'object') return;
    const ops = inputs();
    switch (message.action) {
      case 'getInitialState': return sendInitialState();
      case 'getGuide': return sendGuide(message.categoryId, message.search);
      case 'getSports': return sendSportsData();
      case 'playChannel': {
        if (!isText(message.channelId) || !message.channelId) return undefined;
        const row = await channelById(message.channelId);
        if (row) await ops.onPlayChannel?.(row, isText(message.categoryId) ? message.categoryId : undefined);
        return undefined;
      }
      case 'assignMultiview': {
        if (!isText(message.channelId) || !message.channelId || !isNumber(message.slotIndex)) return undefined;
        const row = await channelById(message.channelId);
        if (row) ops.onSendToSlot?.(message.slotIndex, row);
        return undefined;
      }
      case 'setVolume':
        if (isNumber(message.volume)) ops.onSetVolume?.(message.volume);
        return undefined;
      case 'volumeStep':
        if (isNumber(message.delta)) {
          ops.onSetVolume?.(Math.min(REMOTE_VOLUME_MAX, Math.max(0, volumeOf(ops) + message.delta)));
        }
        return undefined;
      case 'switchMultiviewLayout':
        if (isText(message.layout) && message.layout) ops.onSwitchLayout?.(message.layout);
        return undefined;
      case 'setMultiviewEngine':
        if (isText(message.mode) && message.mode) ops.onSetEngineMode?.(message.mode);
        return undefined;
      case 'setRemoteConfig': {
        const config = normalizeRemoteConfig(message.config);
        if (config) settings().setPhoneRemoteConfig(config);
        return undefined;
      }
      case 'setFailoverAlwaysPlayPrimary':
        if (typeof message.enabled === 'boolean') settings().setFailoverAlwaysPlayPrimary(message.enabled);
        return undefined;
      case 'setFailoverKeepView':
        if (typeof message.enabled === 'boolean') settings().setFailoverKeepView(message.enabled);
        return undefined;
      case 'tuneChannelNumber': {
        if (!isNumber(message.channelNum)) return undefined;
        const row = await channelWhere('SELECT * FROM channels WHERE channel_num = ? ORDER BY rowid LIMIT 1', message.channelNum);
        if (row) await ops.onPlayChannel?.(row);
        return undefined;
      }
      default:
        return undefined;
    }
  }

  return {
    broadcastToPhones, sendInitialState, sendGuide, sendGuideData, sendSportsData, handleClient, handleCommand,
    nowPlaying, failover, multiview, categoryTree,
    connectedCount: () => count,
  };
}
