// The guide's part of the page: the Live TV view and the stream resolver the
// play router, the external player and casting go through. Both load on first
// use: the home screen needs neither.
import { createElement, lazy, Suspense } from 'react';
import { useTranslation } from 'react-i18next';
import { provideAppSeams } from '../app/seams.js';

const GuideRoute = lazy(() => import('./GuideRoute.jsx'));

// Shown for the moment the view's code takes to load, as the guide shows its own loading.
function GuideLoading() {
  const { t } = useTranslation('epg');
  return createElement('section', { className: 'view-placeholder', role: 'status' },
    createElement('span', { className: 'spinner', 'aria-hidden': 'true' }),
    createElement('p', null, t('loadingChannels')));
}

function LazyGuide(props) {
  return createElement(Suspense, { fallback: createElement(GuideLoading) }, createElement(GuideRoute, props));
}

async function resolvePlaybackUrl(channelOrUrl) {
  const { resolvePlaybackUrl: resolve } = await import('./resolvePlayUrl.js');
  return resolve(channelOrUrl);
}

provideAppSeams({ resolvePlaybackUrl, views: { guide: LazyGuide } });
