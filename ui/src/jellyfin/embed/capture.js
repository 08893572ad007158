// Taking the web player's play() over: the stream goes to Kemra's player
// through the play payload and the title marker.
import { accessToken, currentUserId, noDashes, serverBase } from './client.js';
import { readSimplePrefs } from './prefs.js';

export const PLAY_MARKER = 'kemra-jf:play:';
export const REPEAT_SIGNAL_MS = 800;
export const METADATA_WAIT_MS = 1100;
export const GUARD_INTERVAL_MS = 200;
export const GUARD_LIFETIME_MS = 600_000;
export const OVERLAY_DISMISS_MS = [80, 350];
export const ENDED_POLL_MS = 150;
export const ENDED_GIVE_UP_MS = 3000;
export const ENDED_RELOAD_MS = 60;
const SPINNERS = '.docspinner, .loading-spinner, .itemLoading, .videoPlayerContainer, .mdl-spinner';

export function describeMedia(element, event) {
  return {
    event, tag: element.tagName, src: element.src, currentSrc: element.currentSrc,
    attrSrc: element.getAttribute('src'), readyState: element.readyState, networkState: element.networkState,
    currentTime: element.currentTime,
  };
}

const titleFromPage = (title) => String(title ?? '').replace(/\s*-\s*jellyfin\s*$/i, '').trim();

export function createCapture(session, tracks, { storage, tail, fetchImpl = (...args) => session.win.fetch(...args), reload }) {
  const { win } = session;
  const doc = win.document;
  const reloadPage = reload ?? (() => win.location.reload());
  let warnedReenable = false;

  function stopGuard(element) {
    if (element.__kemraGuardTimer) {
      win.clearInterval(element.__kemraGuardTimer);
      element.__kemraGuardTimer = null;
    }
  }

  function releaseMedia(element) {
    element.__kemraHandled = false;
    element.__kemraLastSrc = null;
    element.__kemraSignaled = false;
    element.__kemraPendingKey = null;
    stopGuard(element);
  }

  function blankMedia(element, builtInPause) {
    const pause = () => {
      try {
        builtInPause.call(element);
      } catch {
        // A detached element has nothing to pause.
      }
    };
    pause();
    element.removeAttribute('src');
    try {
      element.load();
    } catch {
      // Blanking is best effort.
    }
    if (element.__kemraGuardTimer) return;
    const started = session.now();
    element.__kemraGuardTimer = win.setInterval(() => {
      if (!element.isConnected || session.now() - started >= GUARD_LIFETIME_MS) {
        stopGuard(element);
        return;
      }
      pause();
    }, GUARD_INTERVAL_MS);
  }

  function dismissPlaybackOverlay() {
    for (const name of ['loading', 'Loading']) {
      try {
        win[name]?.hide?.();
      } catch {
        // The web client's indicator may be gone.
      }
    }
    for (const el of doc.querySelectorAll(SPINNERS)) {
      if (el.classList.contains('videoPlayerContainer') || el.classList.contains('docspinner')) el.remove();
      else el.style.display = 'none';
    }
    doc.body?.classList.remove('hide-scroll');
  }

  function getJson(url) {
    return Promise.resolve().then(() => fetchImpl(url)).then((response) => {
      if (!response.ok) throw new Error(`status ${response.status}`);
      return response.json();
    });
  }

  /** Chapters, item facts and episodes of an item, answered once, within 1,100 ms at the latest. */
  function gatherMetadata(itemId, callback) {
    const userId = currentUserId(win);
    if (!itemId || !userId) {
      callback(null, null, null);
      return;
    }
    const { state } = session;
    let done = false;
    let timer = null;
    const known = () => {
      const facts = state.facts.get(itemId) ?? null;
      return [state.chapters.get(itemId) ?? null, facts, facts?.seriesId ? state.episodes.get(facts.seriesId) ?? null : null];
    };
    const answer = () => {
      if (done) return;
      done = true;
      win.clearTimeout(timer);
      callback(...known());
    };
    timer = win.setTimeout(answer, METADATA_WAIT_MS);
    const token = accessToken(win);
    const base = serverBase(win);
    const key = (sep) => (token ? `${sep}api_key=${encodeURIComponent(token)}` : '');
    getJson(`${base}/Users/${encodeURIComponent(userId)}/Items/${encodeURIComponent(itemId)}?Fields=Chapters${key('&')}`)
      .then((record) => {
        if (record?.Id) session.rememberItemDto(record);
        const seriesId = state.facts.get(itemId)?.seriesId;
        if (!seriesId) {
          answer();
          return;
        }
        if (!state.facts.has(seriesId)) {
          getJson(`${base}/Items/${encodeURIComponent(seriesId)}${key('?')}`).then(session.rememberItemDto).catch(() => {});
        }
        if (state.episodes.has(seriesId)) {
          answer();
          return;
        }
        getJson(`${base}/Shows/${encodeURIComponent(seriesId)}/Episodes?UserId=${encodeURIComponent(userId)}&Fields=Chapters${key('&')}`)
          .then((body) => session.rememberSeriesEpisodes({ SeriesId: seriesId, ...body }))
          .catch(() => {})
          .then(answer);
      })
      .catch(answer);
  }

  function signal(payload) {
    try {
      win.console?.log?.('[Kemra Jellyfin bridge] candidate stream', payload);
    } catch {
      // Only a log line.
    }
    let text;
    try {
      text = JSON.stringify(payload);
    } catch {
      return false;
    }
    try {
      storage.setItem('kemra_jf_pending', text);
    } catch {
      // The window copy serves the chunk fetch.
    }
    win.__kemraPendingPayload = text;
    win.__kemraPlaybackActive = true;
    doc.title = PLAY_MARKER;
    return true;
  }

  function buildPayload({ element, played, itemId, meta, fallback, chapters, facts, episodes }) {
    const { state } = session;
    let { url } = played;
    let ticks = played.positionTicks;
    if (!(ticks > 0)) {
      const info = session.playbackInfoFor(itemId);
      const resume = facts?.positionTicks || info?.PlaybackPositionTicks || info?.MediaSources?.[0]?.PlaybackPositionTicks || 0;
      if (resume > 0) {
        ticks = resume;
        const parsed = new URL(url);
        const current = parsed.searchParams.get('startTimeTicks');
        if (!current || current === '0') {
          parsed.searchParams.set('startTimeTicks', String(resume));
          url = parsed.href;
        }
      }
    }
    const info = session.playbackInfoFor(itemId);
    const series = facts?.seriesId ? state.facts.get(facts.seriesId) ?? null : null;
    const subtitleTracks = meta.subtitleTracks?.length ? meta.subtitleTracks : fallback.subtitleTracks ?? [];
    return {
      url,
      position_ticks: ticks > 0 ? ticks : null,
      title: facts?.name || titleFromPage(doc.title),
      item_id: itemId || null,
      media_source_id: info?.MediaSources?.[0]?.Id ?? itemId ?? null,
      subtitle_stream_id: meta.subtitleStreamId ?? null,
      audio_stream_id: meta.audioStreamId ?? null,
      subtitle_url: meta.subtitleUrl ?? fallback.subtitleUrl ?? null,
      subtitle_tracks: subtitleTracks,
      poster_url: meta.posterUrl ?? null,
      audio_tracks: meta.audioTracks ?? [],
      chapters: (chapters ?? []).map((chapter) => ({ startPositionTicks: chapter.StartPositionTicks ?? 0, name: chapter.Name ?? '' })),
      server_url: serverBase(win),
      api_key: accessToken(win),
      series_id: facts?.seriesId ?? null,
      series_name: facts?.seriesName ?? null,
      series_provider_ids: series ? series.providerIds ?? null : null,
      series_production_year: series ? series.productionYear ?? null : null,
      item_provider_ids: facts && !facts.seriesId ? facts.providerIds ?? null : null,
      item_production_year: facts && !facts.seriesId ? facts.productionYear ?? null : null,
      episode_index: facts?.indexNumber ?? null,
      episode_parent_index: facts?.parentIndexNumber ?? null,
      episode_name: facts?.name ?? null,
      episodes: episodes ?? null,
      subtitle_prefs: readSimplePrefs(storage),
      diags: tail(),
    };
  }

  /** Decides whether a play() is Kemra's; true when handled (the built-in play must not run). */
  function captureMedia(element, builtInPause) {
    session.diag('media-observed', describeMedia(element, 'play'));
    const src = element.currentSrc || element.getAttribute('src') || element.src || '';
    if (!session.isJellyfinStreamUrl(src)) {
      if (element.__kemraHandled) releaseMedia(element);
      return false;
    }
    if (element.__kemraHandled && element.__kemraLastSrc === src && element.__kemraSignaled && win.__kemraPlaybackActive) return true;
    if (element.__kemraHandled) releaseMedia(element);
    element.__kemraHandled = true;
    element.__kemraLastSrc = src;
    element.__kemraSignaled = false;
    const played = session.buildPlayableUrl(src, element);
    if (!played) {
      releaseMedia(element);
      return false;
    }
    const itemId = session.playedItemId(element, src);
    let fallback = {};
    let meta = {};
    try {
      fallback = tracks.subtitleStreamInfo(element, src);
    } catch {
      fallback = {};
    }
    try {
      meta = tracks.playbackInfoMeta(element, src);
    } catch {
      meta = {};
    }
    blankMedia(element, builtInPause);
    const key = `${played.url}|${played.positionTicks ?? 'null'}`;
    const last = session.state.lastSignal;
    // A repeat while the first payload is still being gathered counts too: its metadata wait outlasts the window.
    const repeating = win.__kemraPlaybackActive || element.__kemraPendingKey === key;
    if (repeating && last && last.key === key && session.now() - last.at < REPEAT_SIGNAL_MS) {
      element.__kemraSignaled = true;
      return true;
    }
    session.state.lastSignal = { key, at: session.now() };
    element.__kemraSignaled = true;
    const { state } = session;
    session.diag('metadata', {
      itemId, uid: Boolean(currentUserId(win)), token: Boolean(accessToken(win)),
      cachedItem: state.facts.has(itemId ?? ''), cachedChapters: state.chapters.has(itemId ?? ''),
    });
    element.__kemraPendingKey = key;
    gatherMetadata(itemId, (chapters, facts, episodes) => {
      if (element.__kemraPendingKey === key) element.__kemraPendingKey = null;
      if (element.__kemraLastSrc !== src || !element.isConnected) return;
      signal(buildPayload({ element, played, itemId, meta, fallback, chapters, facts, episodes }));
    });
    return true;
  }

  function install(MediaClass = win.HTMLMediaElement) {
    const proto = MediaClass?.prototype;
    if (!proto || proto.play.__kemraPatched) return;
    const builtInPlay = proto.play;
    const builtInPause = proto.pause;
    const play = function play(...args) {
      let handled = false;
      try {
        session.diag('play-intercept', describeMedia(this, 'play-called'));
        handled = captureMedia(this, builtInPause);
      } catch {
        handled = false;
      }
      if (!handled) return builtInPlay.apply(this, args);
      for (const ms of OVERLAY_DISMISS_MS) win.setTimeout(dismissPlaybackOverlay, ms);
      return Promise.resolve();
    };
    play.__kemraPatched = true;
    proto.play = play;
  }

  function releaseAll() {
    for (const element of doc.querySelectorAll('video, audio')) releaseMedia(element);
  }

  function reenable() {
    win.__kemraPlaybackActive = false;
    session.reset(false);
    releaseAll();
    if (!warnedReenable) {
      warnedReenable = true;
      win.console?.warn?.('[kemra-jf]', 're-enabled Jellyfin web player after failed mpv handoff');
    }
  }

  function onPlaybackEnded(targetItemId) {
    try {
      win.__kemraPlaybackActive = false;
      session.reset(true);
      dismissPlaybackOverlay();
      try {
        win.playbackManager?.resetPlayer?.();
      } catch {
        // The web client's player may not exist on this page.
      }
      releaseAll();
      if (targetItemId) {
        const id = noDashes(targetItemId);
        if (typeof win.AppRouter?.showItem === 'function') win.AppRouter.showItem(id);
        else win.location.hash = `#/details?id=${id}`;
        const started = session.now();
        let reloading = false;
        const poll = win.setInterval(() => {
          let reached = true;
          try {
            const where = (win.location.pathname + win.location.hash).toLowerCase();
            reached = where.includes('details') || where.includes(id.toLowerCase());
          } catch {
            reached = true;
          }
          if (reloading || !(reached || session.now() - started >= ENDED_GIVE_UP_MS)) return;
          reloading = true;
          win.clearInterval(poll);
          win.setTimeout(reloadPage, ENDED_RELOAD_MS);
        }, ENDED_POLL_MS);
        return;
      }
      if (/videoosd/i.test(win.location.hash)) {
        if (typeof win.AppRouter?.back === 'function') win.AppRouter.back();
        else win.history.back();
        win.setTimeout(reloadPage, ENDED_RELOAD_MS);
        return;
      }
      reloadPage();
    } catch {
      reloadPage();
    }
  }

  return {
    install, captureMedia, blankMedia, releaseMedia, dismissPlaybackOverlay, gatherMetadata, signal, buildPayload,
    reenable, onPlaybackEnded,
  };
}
