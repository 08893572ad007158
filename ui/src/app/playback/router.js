import { findZapList, stepInList } from '../../player/findZapList.js';
import { redactText } from '../../text/redact.js';
import { createEndOfItemGate, finishedByEndOfFile, finishedByStop } from './endOfItem.js';
import { launchExternalPlayer } from './externalPlayer.js';
import {
  adjacentJellyfinEntry, buildJellyfinEpisode, jellyfinItem, knownJellyfinIds, lookupJellyfinIds,
} from './jellyfinHandoff.js';
import { applyJellyfinIds } from '../../player/jellyfinIds.js';
import { logPlayback } from './log.js';
import { adjacentVideo, streamAddress, stremioItem } from './stremio.js';

const SOURCE_VIEWS = new Set(['movies', 'series', 'dvr', 'stremio', 'nuvio', 'jellyfin']);
const URL_SOURCE_VIEWS = new Set(['movies', 'series', 'stremio', 'dvr', 'nuvio']);
const ON_DEMAND_VIEWS = new Set(['movies', 'series']);
const WEB_URL = /^https?:\/\//i;
export const JELLYFIN_RETURN_MS = 1500;

const isVodChannel = (channel) => channel?.stream_id === 'vod' || String(channel?.stream_id ?? '').startsWith('recording_');
const isAddonOrigin = (item) => item?.source_id === 'stremio' || item?.source_id === 'nuvio';
const quietly = (work) => Promise.resolve().then(work).catch(() => undefined);

/**
 * Where every play request of the page goes. `deps` gives the latest player
 * core, settings and navigation state through functions, so one router serves
 * the app root's whole life; the stream resolver (`resolvePlaybackUrl`), the
 * recent channels (`addRecentChannel`) and the failover groups
 * (`getFailoverPrimary`) are the guide data's; `queue` (see queue.js)
 * follows an item that ended while a VOD playlist plays.
 */
export function createPlaybackRouter(deps) {
  const {
    core, settings, nav, resolvePlaybackUrl, addRecentChannel, getFailoverPrimary, loadSourceChannels = async () => [],
    confirmExternal, notify = () => {}, t = (key) => key, now = () => Date.now(),
  } = deps;
  let requestNumber = 0;
  let lastChannel = null;
  let jellyfinReturnTimer = null;
  let castBusy = false;
  // The Stremio or Nuvio meta and episode that play now, for Back, next and stream switches.
  let addonContext = null;
  const endGate = createEndOfItemGate(now);

  // The host's pop-out player: { type: 'channel', channel } or { type: 'vod', info }.
  const playInPopout = (item) => Promise.resolve().then(() => deps.playInPopout(item));

  const tell = (message) => {
    logPlayback(message);
    notify(message);
  };

  // The stream resolver's address; without one, a channel's own URL when it is a web address.
  async function resolveUrl(channelOrUrl) {
    const raw = typeof channelOrUrl === 'string' ? channelOrUrl : channelOrUrl?.direct_url;
    const answer = await resolvePlaybackUrl(channelOrUrl);
    const url = typeof answer === 'string' ? answer : answer?.url;
    if (url) return url;
    if (typeof raw === 'string' && WEB_URL.test(raw)) return raw;
    throw new Error(`no playable address for ${raw ?? 'the item'}`);
  }

  async function openExternal(channelOrUrl, { isVod }) {
    let url;
    try {
      url = await resolveUrl(channelOrUrl);
    } catch (error) {
      tell(t('player:externalResolveFailed', { error: redactText(error?.message ?? String(error)) }));
      return false;
    }
    const result = await launchExternalPlayer({ url, settings: settings(), isVod, confirm: confirmExternal });
    if (result.reason === 'failed') tell(t('player:externalStartFailed', { error: redactText(result.error) }));
    if (result.started && !isVod) addRecentChannel(channelOrUrl).catch(() => {});
    return result.started;
  }

  async function playChannel(requested, internalSwitch = false, categoryId = null, skipPrimary = false) {
    if (!requested) return false;
    nav.setSourceView(null);
    const number = ++requestNumber;
    const current = settings();
    let channel = requested;
    if (!internalSwitch && !skipPrimary && current.failoverAlwaysPlayPrimary) {
      const primary = await getFailoverPrimary(requested.stream_id).catch(() => null);
      if (number !== requestNumber) return false;
      if (primary) channel = primary;
    }
    if (current.failoverKeepView) nav.setHighlightedChannel?.(requested);
    else if (channel !== requested) nav.setHighlightedChannel?.(null);
    if (categoryId && categoryId !== nav.getCategoryId()) nav.setCategoryId(categoryId);
    lastChannel = channel;
    const mode = current.popoutMode;
    if (mode === 'external') return openExternal(channel, { isVod: false });
    if (mode === 'popout') {
      try {
        await playInPopout({ type: 'channel', channel });
        return true;
      } catch {
        return false;
      }
    }
    return core().handlePlayChannel(channel, internalSwitch, true);
  }

  async function playVod(item, onStarted, targetMode) {
    if (!item?.url) return false;
    if (!isAddonOrigin(item)) addonContext = null;
    const mode = targetMode || item.preferredMode || settings().vodPlayerMode || 'embedded';
    if (mode === 'external') return openExternal(item.url, { isVod: true });
    if (mode === 'popout') {
      try {
        await playInPopout({ type: 'vod', info: item });
        return true;
      } catch {
        return false;
      }
    }
    // An item of the Movies or Series page plays in front of it; Back returns there.
    const view = nav.getActiveView?.();
    if (ON_DEMAND_VIEWS.has(view)) {
      nav.setSourceView(view);
      nav.setActiveView('none');
    }
    return core().handlePlayVod(item, onStarted);
  }

  async function stepChannel(step) {
    const { currentChannel } = core();
    if (!currentChannel || isVodChannel(currentChannel)) return false;
    const number = ++requestNumber;
    const highlighted = settings().failoverKeepView ? nav.getHighlightedChannel?.() : null;
    const shown = nav.getShownChannels() ?? [];
    const from = highlighted && shown.some((entry) => entry.stream_id === highlighted.stream_id) ? highlighted : currentChannel;
    let zap = findZapList(from, shown);
    if (zap.index < 0) {
      const rows = await loadSourceChannels(from.source_id).catch(() => []);
      if (number !== requestNumber) return false;
      zap = findZapList(from, shown, rows);
    }
    const next = stepInList(zap.list, zap.index, step);
    if (!next) return false;
    if (settings().failoverKeepView) nav.setHighlightedChannel?.(next);
    return playChannel(next);
  }

  // Another Jellyfin episode, built here from the list that came with the item.
  async function playJellyfinEpisode(item, entry) {
    let next;
    try {
      next = await buildJellyfinEpisode(item, entry, { fetchImpl: deps.fetchImpl });
    } catch (error) {
      logPlayback(`Jellyfin episode unavailable: ${error?.message ?? error}`);
      return false;
    }
    clearTimeout(jellyfinReturnTimer);
    jellyfinReturnTimer = null;
    const started = await core().handlePlayVod(next);
    if (started) {
      clearTimeout(jellyfinReturnTimer);
      jellyfinReturnTimer = null;
      quietly(() => deps.invoke('jellyfin_confirm_playback', { url: next.url }));
    }
    return started;
  }

  // Stremio and Nuvio episodes are picked on their page: it is prepared on the
  // neighbouring video and Back returns there, where the user picks the stream.
  function prepareAddonEpisode(item, step) {
    const context = addonContext;
    const video = context ? adjacentVideo(context.meta, context.episode, step) : null;
    if (!video) return false;
    const isNuvio = item.source_id === 'nuvio';
    deps.prepareAddonPage?.({ isNuvio, meta: context.meta, season: video.season, videoId: video.id });
    return back(isNuvio ? 'nuvio' : 'stremio').then(() => true);
  }

  // Before a library episode replaces the playing one: the histories learn where the user stopped.
  async function leaveEpisode(item) {
    const { position, duration } = core();
    await quietly(() => deps.history?.recordSeriesWatch?.(item));
    await quietly(() => deps.history?.recordEpisodeProgress?.(item, position, duration));
  }

  // An episode steps through its series; anything else through the channel list.
  async function stepItem(step) {
    const { vodInfo } = core();
    if (vodInfo?.type !== 'series') return stepChannel(step);
    if (vodInfo.source_id === 'jellyfin') {
      const entry = adjacentJellyfinEntry(vodInfo, step);
      return entry ? playJellyfinEpisode(vodInfo, entry) : false;
    }
    if (isAddonOrigin(vodInfo)) return prepareAddonEpisode(vodInfo, step);
    if (!deps.playAdjacentEpisode) return false;
    await leaveEpisode(vodInfo);
    return deps.playAdjacentEpisode(vodInfo, step);
  }

  async function handleStremioPlay(detail = {}) {
    const { stream, meta, episodeVideo, isNuvio } = detail;
    const url = streamAddress(stream);
    if (!url || !meta) return false;
    const origin = isNuvio ? 'nuvio' : 'stremio';
    const episode = episodeVideo ?? null;
    core().resetProgress?.();
    const nextEpisode = episode ? adjacentVideo(meta, episode, 1) : null;
    addonContext = { meta, episode, isNuvio: Boolean(isNuvio), stream };
    const item = { ...stremioItem({ url, meta, episode, isNuvio }), nextEpisode };
    if (!isNuvio && episode) {
      quietly(() => deps.stremioWatch?.recordEpisodeStart(
        meta.id, meta.name, meta.poster, episode.id, episode.season, episode.episode,
        nextEpisode?.id, nextEpisode?.season, nextEpisode?.episode, stream,
      ));
    } else if (!isNuvio) {
      quietly(() => deps.stremioWatch?.recordMovieWatch(meta.id, meta.name, meta.poster, stream));
    }
    nav.setSourceView(origin);
    nav.setActiveView('none');
    quietly(() => deps.history?.recordVodWatch?.(
      item.mediaId, item.type, origin, meta.name, meta.poster, episode?.season, episode?.episode,
      episode ? item.episodeTitle : undefined,
    ));
    const started = await core().handlePlayVod(item);
    // The addons' subtitles in the user's language join the player once the stream plays.
    if (started) quietly(() => deps.loadSubtitles?.({ stream, meta, episode }));
    return started;
  }

  /** Another stream of the item that plays: the same meta and episode again. */
  function switchStream(stream) {
    if (!addonContext || !stream) return false;
    const { meta, episode, isNuvio } = addonContext;
    deps.dispatch?.('kemra:stremio-play', { stream, meta, episodeVideo: episode, isNuvio });
    return true;
  }

  /** A play request of the embedded Jellyfin page; answers whether playback started. */
  async function playJellyfin(request = {}) {
    if (!request.url) return false;
    const ids = knownJellyfinIds(request);
    const item = jellyfinItem(request, ids);
    addonContext = null;
    const started = await core().handlePlayVod(item, () => {
      nav.setSourceView('jellyfin');
      nav.setActiveView('none');
      quietly(() => deps.focusWindow?.());
    });
    if (started && !ids) {
      lookupJellyfinIds(request, { fetchImpl: deps.fetchImpl }).then(
        (found) => applyJellyfinIds(core().patchVodInfo, request.itemId, request.seriesId, found),
        () => {},
      );
    }
    return started;
  }

  // Progress of a Stremio item at Back.
  async function saveProgressOnLeave(item) {
    const { position, duration } = core();
    if (!(Number(position) > 0) || !(Number(duration) > 0)) return;
    if (item.source_id === 'stremio') await quietly(() => deps.tracking?.()?.saveNow());
  }

  async function back(target) {
    const jellyfinEnabled = Boolean(settings().jellyfinEnabled);
    const accepted = target && SOURCE_VIEWS.has(target) && (target !== 'jellyfin' || jellyfinEnabled) ? target : null;
    const { vodInfo, position } = core();
    if (vodInfo && (isAddonOrigin(vodInfo) || vodInfo.source_id === 'trailer')) await saveProgressOnLeave(vodInfo);
    if (vodInfo?.source_id === 'jellyfin') {
      const args = {};
      const ticks = Math.round((Number(position) || 0) * 10_000_000);
      if (ticks > 0) args.positionTicks = ticks;
      quietly(() => deps.invoke('jellyfin_embed_notify_playback_ended', args));
    }
    await core().handleStop();
    addonContext = null;
    let next = accepted;
    if (!next && vodInfo?.source_id === 'jellyfin' && jellyfinEnabled) next = 'jellyfin';
    if (!next) next = nav.getSourceView();
    if (!next && (vodInfo?.source_id === 'stremio' || vodInfo?.source_id === 'trailer')) next = 'stremio';
    if (!next && vodInfo?.source_id === 'nuvio') next = 'nuvio';
    nav.setSourceView(null);
    if (next) nav.setActiveView(next);
  }

  // Decides whether an item ended by itself, and plays what comes next.
  async function itemEnded({ reason, position, duration, stopped = false }) {
    const player = core();
    const finished = stopped
      ? finishedByStop({ position, duration, userPaused: player.userPausedRef?.current === true })
      : finishedByEndOfFile({ reason, position, duration });
    if (!finished) return false;
    const item = player.vodInfo;
    const key = item?.mediaId ?? item?.url ?? player.currentChannel?.stream_id ?? null;
    if (!endGate(key)) return false;
    if (item?.type === 'recording' && nav.getSourceView()) {
      await back();
      return true;
    }
    // A playlist that plays decides what comes next.
    if (item && await quietly(() => deps.queue?.itemEnded(item, position, duration))) return true;
    if (item?.type !== 'series') return false;
    await quietly(() => deps.history?.markEpisodeWatched?.(item));
    if (item.source_id === 'stremio' && item.episodeId != null) {
      quietly(() => deps.stremioWatch?.updateEpisodeProgress(
        item.stremioId, item.episodeId, 1, item.seasonNum, item.episodeNum,
        item.nextEpisode?.id, item.nextEpisode?.season, item.nextEpisode?.episode,
      ));
    }
    if (!settings().vodAutoPlayNextEpisode) return false;
    if (item.source_id === 'jellyfin') {
      const entry = adjacentJellyfinEntry(item, 1);
      if (entry) await playJellyfinEpisode(item, entry);
      return true;
    }
    if (isAddonOrigin(item) || item.source_id === 'trailer') return false;
    await quietly(() => deps.history?.recordSeriesWatch?.(item));
    await (deps.playAdjacentEpisode?.(item, 1) ?? Promise.resolve());
    return true;
  }

  /**
   * A DVR recording or a download: the DVR view gives way to the player once
   * the file opens, and Back or the recording's end returns to it. A record
   * with status "recording" plays as a file that is still growing.
   */
  function playRecording(record) {
    if (!record?.file_path) return Promise.resolve(false);
    addonContext = null;
    return core().handlePlayRecording(record, () => {
      nav.setSourceView('dvr');
      nav.setActiveView('none');
    });
  }

  function handlePlayUrl(detail = {}) {
    if (!detail.url) return Promise.resolve(false);
    const view = nav.getActiveView();
    if (URL_SOURCE_VIEWS.has(view)) nav.setSourceView(view);
    const mode = detail.targetMode || settings().vodPlayerMode || 'embedded';
    if (mode === 'embedded') nav.setActiveView('none');
    return playVod({
      url: detail.url, title: detail.title, backdropUrl: detail.backdropUrl, logoUrl: detail.logoUrl,
      type: 'movie', source_id: 'trailer',
    }, undefined, mode);
  }

  async function handleDvrResolve(payload = {}) {
    const channelId = payload.channel_id ?? payload.channelId;
    const scheduleId = payload.schedule_id ?? payload.scheduleId;
    const channel = await deps.lookupChannel?.(channelId).catch(() => null);
    if (!channel || !String(channel.direct_url ?? '').startsWith('stalker_')) return false;
    try {
      const url = await resolveUrl(channel);
      await deps.invoke('update_dvr_stream_url', { scheduleId, streamUrl: url });
      return true;
    } catch (error) {
      logPlayback(`recording address refresh failed: ${error?.message ?? error}`);
      return false;
    }
  }

  function handleJellyfinState(payload = {}) {
    clearTimeout(jellyfinReturnTimer);
    jellyfinReturnTimer = null;
    const { vodInfo } = core();
    if (payload.playing !== false) return;
    if (vodInfo?.source_id !== 'jellyfin' && nav.getSourceView() !== 'jellyfin') return;
    jellyfinReturnTimer = setTimeout(() => {
      jellyfinReturnTimer = null;
      nav.setActiveView('jellyfin');
    }, JELLYFIN_RETURN_MS);
  }

  async function playByName(name) {
    const shown = nav.getShownChannels() ?? [];
    const found = shown.find((channel) => channel.name === name) ?? await deps.findChannelByName?.(name).catch(() => null);
    return found ? playChannel(found) : false;
  }

  // Casts what plays now: recordings and local files stay here; a stream goes
  // to the device with its resolved address and user agent, and the local
  // player stops. `castLoad` is the host's (the Cast feature's).
  async function castCurrent() {
    const { currentChannel, vodInfo } = core();
    if (!currentChannel && !vodInfo) return false;
    const localOnly = () => {
      notify(t('cast:cannotCastLocalFile'));
      return false;
    };
    const isRecording = String(currentChannel?.stream_id ?? '').startsWith('recording_');
    if (isRecording || vodInfo?.type === 'recording' || vodInfo?.source_id === 'local') return localOnly();
    const raw = vodInfo?.url ?? currentChannel?.direct_url ?? '';
    // A live channel keeps its stored reference (a portal command, say): its resolution tells whether it is remote.
    if (vodInfo && !WEB_URL.test(raw)) return localOnly();
    if (castBusy) return false;
    castBusy = true;
    try {
      let url = raw;
      let userAgent;
      try {
        const answer = await resolvePlaybackUrl(vodInfo ? raw : currentChannel);
        if (typeof answer === 'string' && answer) url = answer;
        else if (answer?.url) ({ url, userAgent } = answer);
      } catch {
        // the stored address may still play on the device
      }
      if (!WEB_URL.test(url)) return localOnly();
      await quietly(() => core().handleStop());
      await deps.castLoad({
        url, userAgent, title: vodInfo ? vodInfo.title : currentChannel?.name, subtitle: vodInfo ? 'VOD' : 'Live TV',
      });
      return true;
    } catch (error) {
      notify(`${t('player:failedToCastMedia')}: ${redactText(error?.message ?? String(error))}`);
      return false;
    } finally {
      castBusy = false;
    }
  }

  return {
    playChannel,
    /** A channel in the pop-out player or the external one, whatever the chosen mode. */
    playChannelInPopout: (channel) => playInPopout({ type: 'channel', channel }).then(() => true, () => false),
    playChannelExternal: (channel) => openExternal(channel, { isVod: false }),
    castCurrent,
    playVod,
    playNext: () => stepItem(1),
    playPrevious: () => stepItem(-1),
    handleStremioPlay,
    switchStream,
    playJellyfin,
    back,
    itemEnded,
    handlePlayUrl,
    playRecording,
    handleDvrResolve,
    handleJellyfinState,
    playByName,
    replayLast: () => (lastChannel ? playChannel(lastChannel) : Promise.resolve(false)),
    lastChannel: () => lastChannel,
    /** Late collaborators (the host's callbacks) that the router reads when it needs them. */
    configure(extra) {
      Object.assign(deps, extra);
    },
    dispose() {
      clearTimeout(jellyfinReturnTimer);
      requestNumber += 1;
    },
  };
}
