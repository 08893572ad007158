// Links to the metadata sites open in the user's browser, not in the embed.
import { serverBase } from './client.js';

export const LINK_SITES = ['imdb.com', 'thetvdb.com', 'themoviedb.org', 'trakt.tv'];

export function isLinkSite(host) {
  const bare = String(host ?? '').toLowerCase().replace(/^www\./, '');
  return LINK_SITES.some((site) => bare === site || bare.endsWith(`.${site}`));
}

export const linkRequestTitle = (url, now = Date.now()) => `kemra-jf:open:${now.toString(36)}:${url}`;

export function installLinkInterception(win, now = () => Date.now()) {
  win.document.addEventListener('click', (event) => {
    try {
      const anchor = event.target?.closest?.('a[href]');
      if (!anchor) return;
      const href = anchor.getAttribute('href');
      if (!href || href.startsWith('#')) return;
      const url = new URL(href, `${serverBase(win)}/`);
      if (!isLinkSite(url.hostname)) return;
      event.preventDefault();
      event.stopPropagation();
      win.document.title = linkRequestTitle(url.href, now());
    } catch {
      // The click stays the page's own.
    }
  }, true);
}
