// The theme applier: turns the settings store's state into state of the
// document element. It works in groups and re-applies a group only when the
// JSON text of the group's inputs changed since its last application.
import { CUSTOM_THEME_ID } from './themeIds.js';
import { CUSTOM_VARIABLES, customThemeVariables } from './customTheme.js';
import { applyFont } from './fonts.js';
import { applyScrollbarHover } from './hoverContrast.js';
import { applyOpaqueSurfaces } from './opaqueSurfaces.js';
import { applyUiVersion, designOf } from './design.js';
import { createScrollTurbo } from './scrollTurbo.js';

const ZOOM_MIN = 0.7;
const ZOOM_MAX = 1.5;

/** `--app-zoom` of a UI scale in %: the slider's 0.7 to 1.5, 1 for anything unreadable. */
export function zoomOf(uiScale) {
  const scale = Number(uiScale);
  const zoom = (uiScale !== null && Number.isFinite(scale) ? scale : 100) / 100;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom));
}

const CLASS_SWITCHES = [
  ['disableThemeBackdropBlur', 'disable-theme-backdrop-blur'],
  ['disableEpgTransitions', 'disable-epg-transitions'],
  ['epgReduceGpuLayers', 'epg-reduce-gpu-layers'],
  ['epgDisableChannelFade', 'epg-disable-channel-fade'],
  ['flatChrome', 'flat-chrome'],
  ['transparentGuideHideHeader', 'transparent-guide-hide-header'],
  ['epgDarkenCurrent', 'epg-darken-current'],
  ['epgHighlightBorderCurrent', 'epg-highlight-border-current'],
  ['epgBoldChannelNames', 'epg-bold-channel-names'],
  ['epgBoldTopCategories', 'epg-bold-top-categories'],
  ['epgBoldSourceCategories', 'epg-bold-source-categories'],
];
const PIXEL_SIZES = [
  ['channelFontSize', '--channel-font-size'],
  ['categoryFontSize', '--category-font-size'],
  ['sourceFontSize', '--source-font-size'],
  ['epgTitleFontSize', '--epg-title-font-size'],
  ['epgBodyFontSize', '--epg-body-font-size'],
  ['channelLogoSize', '--channel-logo-size'],
  ['channelInfoOverlayFontSize', '--cio-font-size'],
  ['channelInfoOverlayLogoSize', '--cio-logo-size'],
  ['channelInfoOverlayBoxWidth', '--cio-box-width'],
];
const HUNDREDTHS = [
  ['stremioBadgeSize', '--stremio-badge-scale'],
  ['nuvioBadgeSize', '--nuvio-badge-scale'],
  ['transparentGuideOverlayOpacity', '--transparent-guide-overlay-opacity'],
  ['transparentGuideSidebarOpacity', '--transparent-guide-sidebar-opacity'],
  ['channelInfoOverlayOpacity', '--cio-bg-opacity'],
];
const PLAIN = [
  ['widgetScale', '--widget-scale'],
  ['widgetBgOpacity', '--widget-bg-opacity'],
  ['sportsScale', '--sports-scale'],
  ['sportsBgOpacity', '--sports-bg-opacity'],
];

function setOrRemove(root, name, value) {
  if (value === null || value === undefined) root.style.removeProperty(name);
  else root.style.setProperty(name, String(value));
}

// Each group: its inputs (read from the state) and what they do to the document.
function groups({ root, doc, view, loadFont, switchDesign, scrollTurbo, warn }) {
  return [
    {
      inputs: (s) => [s.theme, s.customThemeConfig],
      apply: ([theme, config]) => {
        if (root.getAttribute('data-theme') !== theme) root.setAttribute('data-theme', theme);
        if (theme === CUSTOM_THEME_ID && config) {
          const { set, remove } = customThemeVariables(config);
          for (const name of remove) root.style.removeProperty(name);
          for (const [name, value] of Object.entries(set)) root.style.setProperty(name, value);
        } else {
          for (const name of CUSTOM_VARIABLES) root.style.removeProperty(name);
        }
        applyScrollbarHover(root, theme);
        applyOpaqueSurfaces(root, theme);
      },
    },
    {
      inputs: (s) => [s.appFontFamily, s.appCustomFontBase64, s.appCustomFontFormat, s.appCustomFontName, s.language],
      apply: ([family, base64, format, , language]) => applyFont(
        { appFontFamily: family, appCustomFontBase64: base64, appCustomFontFormat: format },
        language, { root, doc, loadFont, warn },
      ),
    },
    ...CLASS_SWITCHES.map(([key, name]) => ({
      inputs: (s) => [s[key]],
      apply: ([on]) => root.classList.toggle(name, Boolean(on)),
    })),
    {
      inputs: (s) => [s.oledBlack],
      apply: ([on]) => (on ? root.setAttribute('data-oled', 'true') : root.removeAttribute('data-oled')),
    },
    {
      inputs: (s) => [s.epgLogoDisplay],
      apply: ([display]) => root.classList.toggle('epg-rectangle-logos', display === 'rectangle'),
    },
    {
      inputs: (s) => [s.channelLogoRoundEdges],
      apply: ([round]) => {
        setOrRemove(root, '--channel-logo-radius', round === false ? '0px' : null);
        root.classList.toggle('logo-sharp-edges', round === false);
      },
    },
    {
      inputs: (s) => [s.channelLogoPadding],
      apply: ([padding]) => root.classList.toggle('logo-padded-tiles', padding === 'padded'),
    },
    ...PIXEL_SIZES.map(([key, name]) => ({
      inputs: (s) => [s[key]],
      apply: ([value]) => setOrRemove(root, name, Number.isFinite(Number(value)) && value !== null ? `${value}px` : null),
    })),
    {
      inputs: (s) => [s.epgProgramFontSize],
      apply: ([size]) => {
        const value = Number(size);
        if (size === null || !Number.isFinite(value)) return;
        root.style.setProperty('--prog-title-font-size', `${value}px`);
        root.style.setProperty('--prog-desc-font-size', `${Math.max(8, Math.round(value * 0.85))}px`);
      },
    },
    ...HUNDREDTHS.map(([key, name]) => ({
      inputs: (s) => [s[key]],
      apply: ([value]) => setOrRemove(root, name, Number.isFinite(Number(value)) && value !== null ? Number(value) / 100 : null),
    })),
    ...PLAIN.map(([key, name]) => ({
      inputs: (s) => [s[key]],
      apply: ([value]) => setOrRemove(root, name, value ?? null),
    })),
    {
      inputs: (s) => [s.uiScale],
      apply: ([scale]) => {
        root.style.setProperty('--app-zoom', String(zoomOf(scale)));
        view.dispatchEvent(new Event('resize'));
      },
    },
    {
      inputs: (s) => [s.transparentGuideHeight],
      apply: ([height]) => setOrRemove(root, '--transparent-guide-height', height === null ? null : `${height}%`),
    },
    {
      inputs: (s) => [s.modernUiEnabled],
      apply: ([stored]) => switchDesign(designOf(stored)),
    },
    {
      inputs: (s) => [s.enableCustomScrollbarWidth, s.customScrollbarWidth],
      apply: ([on, width]) => {
        if (on) {
          root.setAttribute('data-custom-scrollbar', 'true');
          root.style.setProperty('--app-scrollbar-width', `${width}px`);
          root.style.setProperty('--scrollbar-width', `${width}px`);
        } else {
          root.removeAttribute('data-custom-scrollbar');
          root.style.removeProperty('--app-scrollbar-width');
          root.style.removeProperty('--scrollbar-width');
        }
      },
    },
    {
      inputs: (s) => [s.reduceEffectsWhileScrolling],
      apply: ([on]) => scrollTurbo(Boolean(on)),
    },
  ];
}

/**
 * An applier for one document: `apply(state)` brings the document element up
 * to date with the settings, touching only groups whose inputs changed.
 */
export function createThemeApplier({
  doc = document, view = window, loadFont = (font) => doc.fonts?.load(font), switchDesign = (d) => applyUiVersion(d, doc),
  warn = (message) => console.warn(message),
} = {}) {
  const root = doc.documentElement;
  const scrollTurbo = createScrollTurbo({ doc, view });
  const table = groups({ root, doc, view, loadFont, switchDesign, scrollTurbo, warn });
  const last = new Array(table.length).fill(null);
  return function apply(state) {
    table.forEach((group, i) => {
      const key = JSON.stringify(group.inputs(state));
      if (key === last[i]) return;
      last[i] = key;
      group.apply(JSON.parse(key), state);
    });
  };
}

/** Applies the store's state now and on every change. Answers the unsubscribe. */
export function installThemeApplier(store, options) {
  const apply = createThemeApplier(options);
  apply(store.getState());
  return store.subscribe((state) => apply(state));
}
