import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useSettingsStore } from '../settings/store.js';
import { peekCachedLogo, resolveCachedLogo } from './logoCacheClient.js';
import { analyseLogoVerdict, getCachedLogoVerdict } from './logoVerdicts.js';
import { getCachedContentBox, getCachedLogoDims, measureLogoContentBox } from './logoContentBoxes.js';
import {
  backgroundMode, isOnLight, isPadded, tileClasses, trimLayout, trimStyle,
} from './logoTile.js';
import './logoTile.css';

export const VERDICT_RESET_EVENT = 'kemra:logo-verdict-cache-reset';

function tileBox(tile) {
  const style = window.getComputedStyle(tile);
  const px = (value) => parseFloat(value) || 0;
  return {
    clientWidth: tile.clientWidth,
    clientHeight: tile.clientHeight,
    paddingLeft: px(style.paddingLeft),
    paddingRight: px(style.paddingRight),
    paddingTop: px(style.paddingTop),
    paddingBottom: px(style.paddingBottom),
  };
}

/** The one tile that draws a channel logo, with its light tile, padding, shape and smart trim. */
function ChannelLogo({
  src, name = '', className = 'guide-channel-logo', placeholderClass = 'logo-placeholder', lazy = true,
  background = 'auto', defaultBackground, padding, shape,
}) {
  const logoCacheEnabled = useSettingsStore((s) => s.logoCacheEnabled === true);
  const detection = useSettingsStore((s) => s.logoLightBackgroundDetection !== false);
  const smartTrim = useSettingsStore((s) => s.logoSmartTrim === true);
  const logoDefaultBackground = useSettingsStore((s) => s.logoDefaultBackground ?? 'auto');
  const channelLogoPadding = useSettingsStore((s) => s.channelLogoPadding);

  const mode = backgroundMode({ background, defaultBackground, logoDefaultBackground });
  const analyses = mode === 'auto' && detection && Boolean(src);

  const [dark, setDark] = useState(() => analyses && getCachedLogoVerdict(src) === 'dark');
  const [failed, setFailed] = useState(false);
  // With caching on, a logo whose cached copy is not known yet waits for the
  // cache's answer instead of loading its own URL: the provider is not asked
  // for a logo that is on disk.
  const [loadSource, setLoadSource] = useState(() => (src ? peekCachedLogo(src, logoCacheEnabled) ?? null : null));
  const [box, setBox] = useState(() => (smartTrim && src ? getCachedContentBox(src) ?? null : null));
  const [layoutRun, setLayoutRun] = useState(0);
  const [style, setStyle] = useState(null);
  const imageRef = useRef(null);
  const tileRef = useRef(null);
  const lastStyle = useRef('');

  useEffect(() => {
    let current = true;
    setDark(analyses && getCachedLogoVerdict(src) === 'dark');
    setFailed(false);
    setBox(smartTrim && src ? getCachedContentBox(src) ?? null : null);
    if (!src) {
      setLoadSource(null);
      return undefined;
    }
    resolveCachedLogo(src, logoCacheEnabled).then((resolved) => {
      if (!current) return;
      setLoadSource(resolved);
      // The cached copy loads even when the logo's own address failed (offline, provider down).
      if (resolved !== src) setFailed(false);
    });
    return () => { current = false; };
  }, [src, logoCacheEnabled, smartTrim, analyses]);

  const measureBox = useCallback(() => {
    if (!smartTrim || !src) return;
    measureLogoContentBox(src, imageRef.current).then((measured) => {
      if (measured) setBox(measured);
      setLayoutRun((n) => n + 1);
    });
  }, [smartTrim, src]);

  const onLoad = () => {
    if (analyses) {
      analyseLogoVerdict(src, imageRef.current).then((verdict) => {
        if (verdict === 'dark') setDark(true);
      });
    }
    measureBox();
  };

  useEffect(() => {
    const image = imageRef.current;
    if (smartTrim && !box && !failed && image?.complete && image.naturalWidth > 0) measureBox();
  }, [smartTrim, box, failed, loadSource, measureBox]);

  useEffect(() => {
    if (!analyses) return undefined;
    const reset = () => {
      setDark(getCachedLogoVerdict(src) === 'dark');
      if (imageRef.current) {
        analyseLogoVerdict(src, imageRef.current).then((verdict) => {
          if (verdict === 'dark') setDark(true);
        });
      }
    };
    window.addEventListener(VERDICT_RESET_EVENT, reset);
    return () => window.removeEventListener(VERDICT_RESET_EVENT, reset);
  }, [analyses, src]);

  useLayoutEffect(() => {
    const layout = () => {
      const tile = tileRef.current;
      const image = imageRef.current;
      let next = null;
      if (smartTrim && loadSource && box && tile) {
        const dims = image?.naturalWidth > 0 ? { w: image.naturalWidth, h: image.naturalHeight } : getCachedLogoDims(src);
        next = trimStyle(trimLayout({ box, width: dims?.w, height: dims?.h, tile: tileBox(tile) }));
      }
      const text = next ? JSON.stringify(next) : '';
      if (text === lastStyle.current) return;
      lastStyle.current = text;
      setStyle(next);
    };
    layout();
    if (!smartTrim || !tileRef.current || typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(layout);
    observer.observe(tileRef.current);
    return () => observer.disconnect();
  }, [smartTrim, loadSource, box, layoutRun, src]);

  const showImage = Boolean(src && loadSource && !failed);
  const classes = tileClasses({
    className,
    onLight: isOnLight(mode, detection, dark),
    padded: isPadded(padding, channelLogoPadding),
    shape,
    trimmed: smartTrim && Boolean(style),
  });
  return (
    <div ref={tileRef} className={classes} style={smartTrim && style ? style : undefined} aria-hidden="true">
      {showImage
        ? (
          <img
            key={loadSource}
            ref={imageRef}
            src={loadSource}
            alt=""
            loading={lazy ? 'lazy' : undefined}
            decoding="async"
            onLoad={onLoad}
            onError={() => setFailed(true)}
          />
        )
        : <span className={placeholderClass}>{String(name ?? '').charAt(0) || '?'}</span>}
    </div>
  );
}

export default memo(ChannelLogo);
