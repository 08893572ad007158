import { findZapList, stepInList } from '../../player/findZapList.js';
import { redactText } from '../../sources/redact.js';
import { isNotAvailable } from '../seams.js';
import { createEndOfItemGate, finishedByEndOfFile, finishedByStop } from './endOfItem.js';
import { launchExternalPlayer } from './externalPlayer.js';
import { logPlayback } from './log.js';

const SOURCE_VIEWS = new Set(['movies', 'series', 'dvr', 'stremio', 'nuvio', 'jellyfin']);
const URL_SOURCE_VIEWS = new Set(['movies', 'series', 'stremio', 'dvr', 'nuvio']);
const WEB_URL = /^https?:\/\//i;
export const JELLYFIN_RETURN_MS = 1500;

const isRecording = (channel) => String(channel?.stream_id ?? '').startsWith('recording_');
const isVodChannel = (channel) => channel?.stream_id === 'vod' || isRecording(channel);

/**
 * Where every play request of the page goes. `deps` gives the latest player
 * core, settings and navigation state through functions, so one router serves
 * the app root's whole life.
 */
export function createPlaybackRouter(deps) {
  const {
    core, settings, nav, seams, loadSourceChannels = async () => [], confirmExternal, notify = () => {}, t = (key) => key,
    now = () => Date.now(),
  } = deps;
  let requestNumber = 0;
  let lastChannel = null;
  let jellyfinReturnTimer = null;
  let castBusy = false;
  const endGate = createEndOfItemGate(now);

  const tell = (message) => {
    logPlayback(message);
    notify(message);
  };

  // A channel's own URL needs no resolution when it already is a web address;
  // anything else waits for the stream resolver.
  async function resolveUrl(channelOrUrl) {
    const raw = typeof channelOrUrl === 'string' ? channelOrUrl : channelOrUrl?.direct_url;
    try {
      const answer = await seams.resolvePlaybackUrl(channelOrUrl);
      const url = typeof answer === 'string' ? answer : answer?.url;
      if (url) return url;
    } catch (error) {
      if (!isNotAvailable(error)) throw error;
    }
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
    if (result.started && !isVod) seams.addRecentChannel(channelOrUrl).catch(() => {});
    return result.started;
  }

  async function playChannel(requested, internalSwitch = false, categoryId = null, skipPrimary = false) {
    if (!requested) return false;
    nav.setSourceView(null);
    const number = ++requestNumber;
    const current = settings();
    let channel = requested;
    if (!internalSwitch && !skipPrimary && current.failoverAlwaysPlayPrimary) {
      const primary = await seams.getFailoverPrimary(requested.stream_id).catch(() => null);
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
        await seams.playInPopout(channel);
        return true;
      } catch (error) {
        if (isNotAvailable(error)) tell(t('player:popoutNotAvailable'));
        return false;
      }
    }
    return core().handlePlayChannel(channel, internalSwitch, true);
  }

  async function playVod(item, onStarted, targetMode) {
    if (!item?.url) return false;
    const mode = targetMode || item.preferredMode || settings().vodPlayerMode || 'embedded';
    if (mode === 'external') return openExternal(item.url, { isVod: true });
    if (mode === 'popout') {
      try {
        await seams.playInPopout(item);
        return true;
      } catch {
        return false;
      }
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

  // An episode steps through its series; anything else through the channel list.
  function stepItem(step) {
    const { vodInfo } = core();
    if (vodInfo?.type === 'series' && deps.playAdjacentEpisode) return deps.playAdjacentEpisode(vodInfo, step);
    return stepChannel(step);
  }

  async function handleStremioPlay(detail = {}) {
    const { stream, meta, episodeVideo, isNuvio } = detail;
    let url = stream?.url;
    if (!url && stream?.infoHash) url = `infoHash:${stream.infoHash}${stream.fileIdx != null ? `:${stream.fileIdx}` : ''}`;
    if (!url || !meta) return false;
    const origin = isNuvio ? 'nuvio' : 'stremio';
    const episode = episodeVideo ?? null;
    const episodeTitle = episode?.title ?? episode?.name ?? '';
    const item = {
      url,
      title: meta.name,
      year: meta.year,
      plot: episode?.description ?? episode?.overview ?? meta.description,
      type: episode ? 'series' : 'movie',
      episodeInfo: episode ? `S${episode.season} E${episode.episode}${episodeTitle ? ` · ${episodeTitle}` : ''}` : undefined,
      source_id: origin,
      mediaId: episode ? `${meta.id}_ep_${episode.id}` : meta.id,
      seriesName: episode ? meta.name : undefined,
      seasonNum: episode?.season,
      episodeNum: episode?.episode,
      episodeTitle: episode ? episodeTitle || `Episode ${episode.episode}` : undefined,
      posterUrl: meta.poster,
      backdropUrl: meta.background,
      logoUrl: meta.logo,
      stremioType: meta.type,
      stremioId: meta.id,
    };
    if (!isNuvio) seams.recordStremioWatch({ meta, episode }).catch(() => {});
    nav.setSourceView(origin);
    nav.setActiveView('none');
    return core().handlePlayVod(item);
  }

  async function back(target) {
    const jellyfinEnabled = Boolean(settings().jellyfinEnabled);
    const accepted = target && SOURCE_VIEWS.has(target) && (target !== 'jellyfin' || jellyfinEnabled) ? target : null;
    const { vodInfo } = core();
    await core().handleStop();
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
    if (item?.type === 'series' && settings().vodAutoPlayNextEpisode) {
      await (deps.playAdjacentEpisode?.(item, 1) ?? Promise.resolve());
      return true;
    }
    return false;
  }

  async function castCurrent() {
    const { currentChannel, vodInfo } = core();
    const url = vodInfo?.url ?? currentChannel?.direct_url ?? '';
    if (!currentChannel && !vodInfo) return false;
    if (isRecording(currentChannel) || vodInfo?.type === 'recording' || vodInfo?.source_id === 'local' || !WEB_URL.test(url)) {
      notify(t('cast:localFilesNotSupported'));
      return false;
    }
    if (castBusy) return false;
    castBusy = true;
    try {
      let resolved = url;
      try {
        resolved = await resolveUrl(vodInfo ? url : currentChannel);
      } catch {
        // the raw URL may still play on the device
      }
      const title = vodInfo ? vodInfo.title : currentChannel?.name;
      await seams.castLoad({ url: resolved, title, subtitle: vodInfo ? 'VOD' : 'Live TV' });
      return true;
    } catch (error) {
      notify(`${t('player:failedToCastMedia')}: ${redactText(error?.message ?? String(error))}`);
      return false;
    } finally {
      castBusy = false;
    }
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

  return {
    playChannel,
    playVod,
    playNext: () => stepItem(1),
    playPrevious: () => stepItem(-1),
    handleStremioPlay,
    back,
    itemEnded,
    castCurrent,
    handlePlayUrl,
    handleDvrResolve,
    handleJellyfinState,
    playByName,
    replayLast: () => (lastChannel ? playChannel(lastChannel) : Promise.resolve(false)),
    lastChannel: () => lastChannel,
    dispose() {
      clearTimeout(jellyfinReturnTimer);
      requestNumber += 1;
    },
  };
}
