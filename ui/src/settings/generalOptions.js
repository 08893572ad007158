// The UI tab's general options: one set that every control of the tab hands
// over whole, and that is written whole.
export const OVERLAY_KEYS = [
  'channelInfoOverlayEnabled', 'channelInfoOverlayHideDescription', 'channelInfoOverlayHideMetaBadge',
  'channelInfoOverlayHideLogo', 'channelInfoOverlayHideTimer', 'channelInfoOverlayPosition',
  'channelInfoOverlayLogoShape', 'channelInfoOverlayFontSize', 'channelInfoOverlayLogoSize',
  'channelInfoOverlayBoxWidth', 'channelInfoOverlayOpacity',
];

export const GENERAL_OPTION_KEYS = [
  'modernUiEnabled', 'minimizeToTray', 'launchOnStartup', 'launchToTrayOnStartup', 'startupWidth', 'startupHeight',
  'dontSaveWindowSizeOnClose', 'collapseSourceCategoriesOnStartup', 'overlayAutohideTimer', 'overlayOnClickOnly',
  'uiScale', 'playerControlDesign', 'showVolumePercent', ...OVERLAY_KEYS,
];

// Kept outside the settings store: read from the stored object when the panel opens.
export const STORED_ONLY_DEFAULTS = Object.freeze({
  minimizeToTray: false,
  launchOnStartup: false,
  launchToTrayOnStartup: false,
  startupWidth: 1920,
  startupHeight: 1080,
  dontSaveWindowSizeOnClose: false,
  debugLoggingEnabled: false,
  socks5ProxyEnabled: false,
  socks5ProxyServer: '',
  socks5ProxyUsername: '',
  socks5ProxyPassword: '',
  socks5ProxyProfiles: [],
  socks5ProxyActiveProfileId: null,
  // The main player's launch options, read by the native side at its next start.
  mpvParams: '',
  mpvHwdecEnabled: true,
});

/** The stored-only values of a stored settings object, each falling back to its default. */
export function storedOnlyValues(stored) {
  const values = {};
  for (const [key, fallback] of Object.entries(STORED_ONLY_DEFAULTS)) {
    const value = stored?.[key];
    const usable = Array.isArray(fallback) ? Array.isArray(value)
      : fallback === null ? value === null || typeof value === 'string'
        : typeof value === typeof fallback;
    values[key] = usable ? value : fallback;
  }
  return values;
}

/** The design as the store keeps it: "v3" and "v2" stay, false and "v1" are the classic design, anything else "v3". */
export function normalizeDesign(value) {
  if (value === 'v3' || value === 'v2') return value;
  if (value === false || value === 'v1') return false;
  return 'v3';
}
