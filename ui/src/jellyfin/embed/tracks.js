// The subtitle and audio streams the payload names: picks remembered on the
// web client's dropdowns, the hint of the last PlaybackInfo request, and the
// server's defaults, in a fixed order.
import { accessToken, isServerUrl, noDashes, serverBase } from './client.js';
import { cleanSubLabel, getRememberedSubPref, makePrefKey, rememberSubPrefDetailed } from './prefs.js';

export const HINT_FRESH_MS = 15_000;
export const HINT_WITHOUT_ITEM_MS = 5_000;

const toInt = (value) => {
  if (value === null || value === undefined || value === '') return null;
  const number = Number.parseInt(value, 10);
  return Number.isInteger(number) ? number : null;
};

function queryValue(url, name) {
  const match = new RegExp(`[?&]${name}=([^&#]*)`, 'i').exec(String(url ?? ''));
  return match ? match[1] : null;
}

/** Adds the token to a URL of the server only; another host never sees it. */
export function withToken(win, url) {
  const token = accessToken(win);
  if (!url || !token || url.includes('api_key=') || !isServerUrl(win, url)) return url;
  return `${url}${url.includes('?') ? '&' : '?'}api_key=${encodeURIComponent(token)}`;
}

export function absoluteDeliveryUrl(win, deliveryUrl) {
  const trimmed = String(deliveryUrl ?? '').trim();
  if (!trimmed) return '';
  const absolute = trimmed.includes('://') ? trimmed : `${serverBase(win)}/${trimmed.replace(/^\/+/, '')}`;
  return withToken(win, absolute);
}

export function isSubtitleSelect(element, { userAction = false } = {}) {
  if (!element || element.tagName !== 'SELECT') return false;
  if (element.classList.contains('selectSubtitles') || element.id === 'selectSubtitles') return true;
  if (element.getAttribute('data-track') === 'subtitle') return true;
  if (element.parentElement?.closest('.selectSubtitles')) return true;
  return userAction && element.getAttribute('name') === 'selectSubtitles';
}

export const isOffOption = (option) => toInt(option.value) === -1 || /off|none|desactivad|desligad|aus/i.test(option.textContent ?? '');

const related = (a, b) => Boolean(a) && Boolean(b) && (a === b || a.includes(b) || b.includes(a));
const lowTrim = (text) => String(text ?? '').toLowerCase().trim();

export function createTracks(session, { storage, fetchImpl = (...args) => session.win.fetch(...args) }) {
  const { win } = session;
  const choices = new Map();

  function recordPlaybackInfoReq(url, body) {
    if (!/playbackinfo/i.test(String(url ?? ''))) return;
    const fromUrl = /\/Items\/([^/?#]+)/i.exec(url);
    const hint = {
      itemId: fromUrl ? fromUrl[1] : null,
      subtitleStreamIndex: toInt(queryValue(url, 'SubtitleStreamIndex')),
      audioStreamIndex: toInt(queryValue(url, 'AudioStreamIndex')),
      mediaSourceId: null,
      at: session.now(),
    };
    const rawSource = queryValue(url, 'MediaSourceId');
    if (rawSource !== null) {
      try {
        hint.mediaSourceId = decodeURIComponent(rawSource);
      } catch {
        hint.mediaSourceId = rawSource;
      }
    }
    let parsed = body;
    if (typeof body === 'string') {
      try {
        parsed = JSON.parse(body);
      } catch {
        parsed = null;
      }
    }
    if (parsed && typeof parsed === 'object') {
      if (!hint.itemId && (parsed.Id || parsed.ItemId)) hint.itemId = parsed.Id || parsed.ItemId;
      if (parsed.SubtitleStreamIndex != null) hint.subtitleStreamIndex = toInt(parsed.SubtitleStreamIndex);
      if (parsed.AudioStreamIndex != null) hint.audioStreamIndex = toInt(parsed.AudioStreamIndex);
      if (parsed.MediaSourceId !== undefined) hint.mediaSourceId = parsed.MediaSourceId;
    }
    session.state.hint = hint;
    session.diag('playback-info-request', hint);
  }

  /** The hint serves this play only: fresh, and of this item when both are known. */
  function hintFor(itemId) {
    const hint = session.state.hint;
    if (!hint) return null;
    const age = session.now() - hint.at;
    if (!(age < HINT_FRESH_MS)) return null;
    if (hint.itemId) return !itemId || noDashes(hint.itemId) === itemId ? hint : null;
    return !itemId || age < HINT_WITHOUT_ITEM_MS ? hint : null;
  }

  const subtitleSelects = () => [...win.document.querySelectorAll('select')].filter((el) => isSubtitleSelect(el));

  function getInPageSubtitleSelection(itemId) {
    if (itemId && choices.has(itemId)) return choices.get(itemId);
    for (const select of subtitleSelects()) {
      const value = toInt(select.value);
      if (value !== null) return value;
    }
    return null;
  }

  function seriesOf(itemId, element) {
    return session.state.facts.get(itemId ?? '')?.seriesId
      || element?.closest?.('[data-role="page"], .page')?.getAttribute('data-seriesid') || '';
  }

  function restoreSubSelect(select) {
    const count = select.options.length;
    if (count !== select.__kemraOptionCount) {
      select.__kemraOptionCount = count;
      select.__kemraAppliedKey = '';
    }
    if (count === 0) {
      select.__kemraRestorePending = true;
      return;
    }
    select.__kemraRestorePending = false;
    if (select.__kemraUserInteracted) return;
    const itemId = session.contextItemId(select);
    const seriesId = seriesOf(itemId, select);
    const pref = getRememberedSubPref(storage, itemId, seriesId);
    if (!pref) return;
    const key = makePrefKey(itemId, pref);
    if (key === select.__kemraAppliedKey) return;
    const options = [...select.options];
    let found = null;
    if (pref.isOff) found = options.find(isOffOption) ?? null;
    else {
      if (pref.streamIndex >= 0 && pref.exactItemId === itemId) {
        found = options.find((option) => toInt(option.value) === pref.streamIndex) ?? null;
      }
      if (!found && (pref.cleanLabel || pref.label)) {
        const clean = lowTrim(pref.cleanLabel);
        const label = lowTrim(pref.label);
        found = options.find((option) => {
          const optionClean = cleanSubLabel(option.textContent ?? '');
          return (optionClean && related(optionClean, clean)) || related(lowTrim(option.textContent), label);
        }) ?? null;
      }
    }
    if (!found) return;
    select.__kemraAppliedKey = key;
    if (!found.selected) {
      select.__kemraProgrammatic = true;
      try {
        select.value = found.value;
        found.selected = true;
      } finally {
        select.__kemraProgrammatic = false;
      }
      const value = toInt(found.value);
      if (itemId && value !== null) choices.set(itemId, value);
    }
  }

  function restoreAll() {
    for (const select of subtitleSelects()) {
      try {
        restoreSubSelect(select);
      } catch {
        // One odd dropdown leaves the others alone.
      }
    }
  }

  function fetchSeriesId(itemId, callback) {
    const userId = session.userId();
    if (!itemId || !userId) {
      callback(null);
      return;
    }
    const token = accessToken(win);
    const url = `${serverBase(win)}/Users/${encodeURIComponent(userId)}/Items/${encodeURIComponent(itemId)}`
      + (token ? `?api_key=${encodeURIComponent(token)}` : '');
    Promise.resolve()
      .then(() => fetchImpl(url))
      .then((response) => (response.ok ? response.json() : null))
      .then((record) => {
        if (record?.Id) {
          session.rememberItemDto(record);
          callback(record.SeriesId ? noDashes(record.SeriesId) : null);
        } else callback(null);
      })
      .catch(() => callback(null));
  }

  function onUserChange(select) {
    if (select.__kemraProgrammatic) return;
    select.__kemraUserInteracted = true;
    const value = toInt(select.value);
    if (value === null) return;
    const itemId = session.contextItemId(select);
    const seriesId = seriesOf(itemId, select);
    const text = select.selectedOptions?.[0]?.textContent ?? '';
    let detail;
    if (itemId) {
      choices.set(itemId, value);
      detail = rememberSubPrefDetailed(storage, { itemId, seriesId, index: value, label: text, now: session.now() });
      if (!seriesId) {
        fetchSeriesId(itemId, (found) => {
          if (!found || found === seriesId) return;
          const current = getRememberedSubPref(storage, itemId, null);
          if (current && current.streamIndex === value && current.isOff === (value === -1)) {
            rememberSubPrefDetailed(storage, { itemId, seriesId: found, index: value, label: text, now: session.now() });
          }
        });
      }
    } else {
      detail = rememberSubPrefDetailed(storage, { itemId: '', seriesId, index: value, label: text, now: session.now() });
    }
    select.__kemraAppliedKey = makePrefKey(itemId, detail);
    session.diag('in-page-sub-select-change', { itemId, seriesId, val: value, text });
  }

  /** Restore passes at every moment the web client may have (re)built a dropdown, and the user's own picks. */
  function install({ setTimer = (fn, ms) => win.setTimeout(fn, ms), every = (fn, ms) => win.setInterval(fn, ms) } = {}) {
    const doc = win.document;
    const interacted = (event) => {
      if (isSubtitleSelect(event.target, { userAction: true })) event.target.__kemraUserInteracted = true;
    };
    for (const type of ['pointerdown', 'mousedown', 'keydown']) doc.addEventListener(type, interacted, true);
    doc.addEventListener('change', (event) => {
      if (isSubtitleSelect(event.target, { userAction: true })) {
        try {
          onUserChange(event.target);
        } catch {
          // A failed pick leaves the dropdown as the user set it.
        }
      }
    }, true);
    if (typeof win.MutationObserver === 'function') {
      const observer = new win.MutationObserver((records) => {
        const added = records.some((record) => [...record.addedNodes].some((node) => node.nodeType === 1
          && (node.tagName === 'SELECT' || node.querySelector?.('select.selectSubtitles, select#selectSubtitles, select[data-track="subtitle"]'))));
        if (added) restoreAll();
      });
      observer.observe(doc.documentElement, { childList: true, subtree: true });
    }
    win.addEventListener('hashchange', () => {
      setTimer(restoreAll, 150);
      setTimer(restoreAll, 500);
    });
    doc.addEventListener('viewshow', () => {
      setTimer(restoreAll, 100);
      setTimer(restoreAll, 400);
    });
    every(restoreAll, 400);
  }

  function trackList(source) {
    const audio = [];
    const subtitles = [];
    (source?.MediaStreams ?? []).forEach((stream, position) => {
      if (!stream?.Type) return;
      const index = Number.isInteger(stream.Index) ? stream.Index : position;
      const title = stream.DisplayTitle || stream.Title || '';
      if (stream.Type === 'Audio') {
        audio.push({ index, title, lang: stream.Language || '', codec: stream.Codec || '', isDefault: stream.IsDefault === true });
      } else if (stream.Type === 'Subtitle') {
        const external = stream.IsExternal === true;
        subtitles.push({
          index, title, lang: stream.Language || '', codec: stream.Codec || '', isExternal: external,
          deliveryUrl: external ? absoluteDeliveryUrl(win, stream.DeliveryUrl) : '', selected: false, default: false,
        });
      }
    });
    return { audio, subtitles };
  }

  function rememberedIndex(pref, itemId, subtitles) {
    if (pref.isOff) return -1;
    if (pref.streamIndex >= 0 && pref.exactItemId === itemId) return pref.streamIndex;
    if (!pref.cleanLabel && !pref.label) return null;
    const clean = lowTrim(pref.cleanLabel);
    const label = lowTrim(pref.label);
    const match = subtitles.find((track) => {
      const title = lowTrim(track.title);
      const bare = title.replace(/\[[^\]]*\]|\([^)]*\)/g, '').trim();
      const lang = lowTrim(track.lang);
      return related(bare, clean) || related(title, label) || (lang && clean && (lang === clean || clean.includes(lang)));
    });
    return match ? match.index : null;
  }

  function firstShowingTrack(element) {
    const list = element?.textTracks;
    if (!list) return null;
    for (let i = 0; i < list.length; i += 1) if (list[i].mode === 'showing') return list[i];
    return null;
  }

  function trackSource(track, element) {
    const child = [...(element?.querySelectorAll?.('track') ?? [])].find((el) => el.track === track);
    return track?.src || child?.src || null;
  }

  function chooseSubtitle(itemId, subtitles, source, element, capturedUrl) {
    if (itemId && choices.has(itemId) && choices.get(itemId) !== null) return choices.get(itemId);
    const inPage = getInPageSubtitleSelection(itemId);
    if (inPage !== null) return inPage;
    const pref = getRememberedSubPref(storage, itemId, session.state.facts.get(itemId ?? '')?.seriesId);
    if (pref) {
      const index = rememberedIndex(pref, itemId, subtitles);
      if (index !== null) return index;
    }
    const hint = hintFor(itemId);
    if (hint && hint.subtitleStreamIndex !== null) return hint.subtitleStreamIndex;
    const fromUrl = toInt(queryValue(capturedUrl, 'SubtitleStreamIndex'));
    if (fromUrl !== null) return fromUrl;
    const showing = firstShowingTrack(element);
    const showingSrc = showing ? trackSource(showing, element) : null;
    if (showingSrc) {
      const match = subtitles.find((track) => track.isExternal && track.deliveryUrl.includes(showingSrc));
      if (match) return match.index;
    }
    return source?.DefaultSubtitleStreamIndex ?? null;
  }

  /** Posters, track lists and the chosen streams from the item's PlaybackInfo, taken before the element is blanked. */
  function playbackInfoMeta(element, capturedUrl) {
    const itemId = session.playedItemId(element, capturedUrl);
    const source = session.playbackInfoFor(itemId)?.MediaSources?.[0];
    const meta = { posterUrl: null, audioTracks: [], subtitleTracks: [], subtitleStreamId: null, audioStreamId: null };
    if (itemId) meta.posterUrl = withToken(win, `${serverBase(win)}/Items/${itemId}/Images/Primary?maxWidth=400&quality=90`);
    const { audio, subtitles } = trackList(source);
    meta.audioTracks = audio;
    meta.subtitleTracks = subtitles;
    if (Array.isArray(source?.MediaStreams)) {
      const choice = chooseSubtitle(itemId, subtitles, source, element, capturedUrl);
      if (choice !== null) {
        meta.subtitleStreamId = choice;
        let label = '';
        if (choice !== -1) {
          const track = subtitles.find((entry) => entry.index === choice);
          if (track) {
            track.selected = true;
            track.default = true;
            label = track.title;
            if (track.isExternal && track.deliveryUrl) meta.subtitleUrl = track.deliveryUrl;
          }
        }
        if (itemId) {
          rememberSubPrefDetailed(storage, {
            itemId, seriesId: session.state.facts.get(itemId)?.seriesId || '', index: choice, label, now: session.now(),
          });
        }
      }
    }
    const hint = hintFor(itemId);
    if (hint && hint.audioStreamIndex !== null) meta.audioStreamId = hint.audioStreamIndex;
    else if (source?.DefaultAudioStreamIndex != null) meta.audioStreamId = source.DefaultAudioStreamIndex;
    else meta.audioStreamId = toInt(queryValue(capturedUrl, 'AudioStreamIndex'));
    return meta;
  }

  /** The fall-back from the element alone: its text tracks. */
  function subtitleStreamInfo(element, capturedUrl) {
    try {
      const children = [...(element?.children ?? [])].filter((el) => el.tagName === 'TRACK');
      session.diag('subtitle-metadata-scan', { hasApi: Boolean(element?.textTracks), trackCount: children.length });
      const list = element?.textTracks;
      let subtitleUrl = null;
      const showing = firstShowingTrack(element);
      if (showing) subtitleUrl = trackSource(showing, element);
      if (!subtitleUrl && list?.length) subtitleUrl = trackSource(list[0], element);
      const itemId = session.playedItemId(element, capturedUrl);
      const subtitleTracks = [];
      children.forEach((el, position) => {
        const kind = el.getAttribute('kind') || '';
        if (kind && kind !== 'subtitles' && kind !== 'captions') return;
        subtitleTracks.push({
          index: position, title: el.label || '', lang: el.srclang || '', isExternal: true,
          deliveryUrl: withToken(win, el.src || ''), selected: Boolean(el.default), default: Boolean(el.default),
        });
      });
      const mediaSourceId = queryValue(capturedUrl, 'mediaSourceId') || itemId;
      return { itemId, mediaSourceId, subtitleUrl: subtitleUrl || null, subtitleStreamId: null, subtitleTracks };
    } catch {
      return {};
    }
  }

  return {
    choices, recordPlaybackInfoReq, restoreSubSelect, restoreAll, install, fetchSeriesId, getInPageSubtitleSelection,
    playbackInfoMeta, subtitleStreamInfo, hintFor,
  };
}

