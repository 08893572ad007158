// The network hooks: identity rewrite, full device profile, captured answers
// and the web client's own session reports answered without the server.
import { rewriteHeaders } from './identity.js';
import { injectMpvDeviceProfile } from './profile.js';

const SESSION_REPORT = /\/Sessions\/Playing(?:\/Progress|\/Stopped)?(?:\?|$)/i;
const STREAM_PIECE = /(?:Videos|Audio)\/[^/]+\/(?:stream|master\.m3u8)/i;
const isPlaybackInfo = (url) => /playbackinfo/i.test(url);

export const isSessionReport = (url) => SESSION_REPORT.test(String(url ?? ''));
const worthNoting = (url) => isPlaybackInfo(url) || STREAM_PIECE.test(url);

/** Which keeper an answer of this URL feeds: 'playbackInfo', 'item', 'episodes' or null. */
export function responseRoute(url) {
  const text = String(url ?? '');
  if (isPlaybackInfo(text)) return 'playbackInfo';
  if (/\/Items\/[^/?#]+(?:\?|$)/i.test(text) || /[?&]Ids=/i.test(text)) return 'item';
  if (/\/Shows\/[^/?#]+\/Episodes/i.test(text)) return 'episodes';
  return null;
}

export function createNetworkHooks({ session, tracks, identity }) {
  const { win, diag } = session;

  function keep(url, body) {
    const route = responseRoute(url);
    if (route === 'playbackInfo') session.rememberPlaybackInfo(body, url);
    else if (route === 'item') session.rememberItemDto(body);
    else if (route === 'episodes') session.rememberSeriesEpisodes(body);
  }

  function installFetch() {
    const builtIn = win.fetch;
    if (typeof builtIn !== 'function' || builtIn.__kemraPatched) return;
    const fetch = function fetch(input, options, ...rest) {
      let url = '';
      let args = [input, options, ...rest];
      try {
        url = typeof input === 'string' ? input : String(input?.url ?? '');
        if (options?.headers) rewriteHeaders(options.headers, identity, win.Headers);
        else if (!options && input && typeof input === 'object' && input.headers) rewriteHeaders(input.headers, identity, win.Headers);
        if (isPlaybackInfo(url)) {
          let body = options?.body ?? undefined;
          if (options && options.body !== undefined && options.body !== null) {
            body = injectMpvDeviceProfile(options.body, diag);
            options = { ...options, body };
            args = [input, options, ...rest];
          }
          tracks.recordPlaybackInfoReq(url, body);
        }
        session.captureHls(url);
        if (isSessionReport(url)) {
          diag('suppressed-web-session-report', { url });
          return Promise.resolve(new win.Response(null, { status: 204, statusText: 'No Content' }));
        }
        if (worthNoting(url)) diag('fetch', { url });
      } catch {
        args = [input, options, ...rest];
      }
      const route = responseRoute(url);
      return builtIn.apply(this, args).then((response) => {
        if (route) {
          try {
            response.clone().json().then((body) => keep(url, body), () => {});
          } catch {
            // An answer that cannot be cloned is left to the web client.
          }
        }
        return response;
      });
    };
    fetch.__kemraPatched = true;
    win.fetch = fetch;
  }

  function installXhr() {
    const proto = win.XMLHttpRequest?.prototype;
    if (!proto || proto.open.__kemraPatched) return;
    const { open, send, setRequestHeader } = proto;
    const patchedHeader = function patchedHeader(name, value) {
      let next = value;
      try {
        const holder = { [name]: value };
        rewriteHeaders(holder, identity, null);
        next = holder[name];
      } catch {
        next = value;
      }
      return setRequestHeader.call(this, name, next);
    };
    const patchedOpen = function patchedOpen(method, url, ...rest) {
      const text = String(url ?? '');
      try {
        this.__kemraUrl = text;
        this.__kemraSuppressed = isSessionReport(text);
        session.captureHls(text);
        if (worthNoting(text)) diag('xhr-open', { method, url: text });
      } catch {
        // Nothing of ours is worth a failed request.
      }
      const result = open.call(this, method, url, ...rest);
      if (responseRoute(text)) {
        this.addEventListener('loadend', () => {
          try {
            keep(text, JSON.parse(this.responseText));
          } catch {
            // Not JSON: nothing to keep.
          }
        });
      }
      return result;
    };
    const patchedSend = function patchedSend(body) {
      if (this.__kemraSuppressed) {
        diag('suppressed-web-session-xhr', { url: this.__kemraUrl });
        win.setTimeout(() => {
          for (const [name, value] of [['readyState', 4], ['status', 204], ['statusText', 'No Content'], ['responseText', '']]) {
            try {
              Object.defineProperty(this, name, { value, configurable: true });
            } catch {
              // A property the engine keeps to itself.
            }
          }
          for (const handler of ['onreadystatechange', 'onload', 'onloadend']) {
            if (typeof this[handler] === 'function') {
              try {
                this[handler]();
              } catch {
                // The web client's handler is its own business.
              }
            }
          }
        }, 0);
        return undefined;
      }
      let next = body;
      try {
        if (isPlaybackInfo(this.__kemraUrl ?? '')) {
          next = injectMpvDeviceProfile(body, diag);
          tracks.recordPlaybackInfoReq(this.__kemraUrl, next);
        }
      } catch {
        next = body;
      }
      return send.call(this, next);
    };
    for (const fn of [patchedHeader, patchedOpen, patchedSend]) fn.__kemraPatched = true;
    proto.setRequestHeader = patchedHeader;
    proto.open = patchedOpen;
    proto.send = patchedSend;
  }

  function install() {
    try {
      installFetch();
    } catch (error) {
      diag('fetch-patch-error', String(error?.message ?? error));
    }
    try {
      installXhr();
    } catch (error) {
      diag('xhr-patch-error', String(error?.message ?? error));
    }
  }

  return { install, installFetch, installXhr, keep };
}
