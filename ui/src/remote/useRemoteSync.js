import { useEffect, useRef, useState } from 'react';
import { invoke } from '../shell/core.js';
import { listen } from '../shell/event.js';
import { db } from '../library/index.js';
import { useSettingsStore } from '../settings/store.js';
import { useUIStore } from '../uiState/uiStore.js';
import { getRecentChannels } from '../epg/index.js';
import {
  gameSearchQueries, getCachedLiveEvents, getGameStreams, isLiveCacheFresh, isLiveOrStarted, liveStatusText,
  subscribeLiveEvents, teamKey, useTeamChannelLinksStore,
} from '../sports/index.js';
import { createRemoteSync } from './remoteSync.js';

export const VIEW_PUSH_MS = 200;

const defaultServices = () => ({
  invoke,
  listen,
  query: (sql, values) => db.query(sql, values),
  settings: () => useSettingsStore.getState(),
  sortOrder: () => useUIStore.getState().channelSortOrder ?? 'provider',
  recentIds: () => getRecentChannels().map((entry) => entry.streamId).filter(Boolean),
  getSources: () => window.storage?.getSources?.(),
  storage: typeof localStorage === 'undefined' ? null : localStorage,
  now: () => Date.now(),
  subscribeLiveEvents,
  sports: {
    getCachedLiveEvents,
    isLiveOrStarted,
    liveStatusText,
    isLiveCacheFresh,
    getGameStreams,
    gameSearchQueries,
    teamLinks: (leagueId, teamId) => useTeamChannelLinksStore.getState().teamIndex?.[teamKey(leagueId, teamId)] ?? [],
  },
});

/**
 * Mirrors the page's state to paired phones and carries out their commands for the app root's whole life.
 * `inputs` are read anew on every render (see createRemoteSync for the operations it calls); `services`
 * replaces the page's own bridge, library and stores in tests.
 */
export function useRemoteSync(inputs, services = undefined) {
  const [connected, setConnected] = useState(false);
  const latest = useRef(inputs);
  latest.current = inputs;
  const sync = useRef(null);
  const live = useRef(null);
  if (!sync.current) {
    live.current = { ...defaultServices(), ...services };
    sync.current = createRemoteSync({
      ...live.current,
      inputs: () => latest.current,
      onCount: (count) => setConnected(count > 0),
    });
  }
  const remote = sync.current;
  const quiet = (work) => { Promise.resolve().then(work).catch(() => undefined); };

  useEffect(() => {
    let active = true;
    const releases = [];
    const subscribe = (name, handler) => {
      Promise.resolve()
        .then(() => live.current.listen(name, (event) => quiet(() => handler(event?.payload))))
        .then((release) => {
          if (active) releases.push(release);
          else quiet(release);
        }, () => undefined);
    };
    subscribe('remote://client', remote.handleClient);
    subscribe('remote://cmd', remote.handleCommand);
    let releaseLive = null;
    try {
      releaseLive = live.current.subscribeLiveEvents(() => quiet(remote.sendSportsData));
    } catch {
      releaseLive = null;
    }
    return () => {
      active = false;
      for (const release of releases) quiet(release);
      releaseLive?.();
    };
  }, [remote]);

  const { volume, isMuted, currentChannel, currentProgram, categories, activeView, searchQuery } = inputs;
  const { multiviewLayout, multiviewSlots, multiviewEngineMode, viewChannel } = inputs;
  const phoneRemoteConfig = useSettingsStore((state) => state.phoneRemoteConfig);
  const alwaysPlayPrimary = useSettingsStore((state) => state.failoverAlwaysPlayPrimary);
  const keepView = useSettingsStore((state) => state.failoverKeepView);

  useEffect(() => {
    remote.broadcastToPhones({ type: 'volume', volume: typeof volume === 'number' ? volume : 100, muted: Boolean(isMuted) });
  }, [remote, volume, isMuted]);
  useEffect(() => {
    remote.broadcastToPhones({ type: 'nowPlaying', nowPlaying: remote.nowPlaying() });
  }, [remote, currentChannel, currentProgram]);
  useEffect(() => {
    if (!categories?.length) return;
    quiet(async () => remote.broadcastToPhones({ type: 'categoryTree', categoryTree: await remote.categoryTree() }));
  }, [remote, categories]);
  useEffect(() => {
    const timer = setTimeout(() => remote.broadcastToPhones({ type: 'view', view: activeView }), VIEW_PUSH_MS);
    return () => clearTimeout(timer);
  }, [remote, activeView]);
  useEffect(() => {
    remote.broadcastToPhones({ type: 'searchQuery', query: searchQuery ?? '' });
  }, [remote, searchQuery]);
  useEffect(() => {
    remote.broadcastToPhones({ type: 'multiview', multiview: remote.multiview() });
  }, [remote, multiviewLayout, multiviewSlots, multiviewEngineMode]);
  useEffect(() => {
    if (phoneRemoteConfig) remote.broadcastToPhones({ type: 'remoteConfig', config: phoneRemoteConfig });
  }, [remote, phoneRemoteConfig]);
  const viewStreamId = viewChannel?.stream_id ?? null;
  useEffect(() => {
    remote.broadcastToPhones({ type: 'failoverSettings', ...remote.failover() });
  }, [remote, alwaysPlayPrimary, keepView, viewStreamId]);

  return { isRemoteClientConnected: connected };
}
