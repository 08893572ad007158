// Player property values derived from the subtitle and audio settings.

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));

export function resolveSubAssOverride(value) {
  return value === 'no' || value === 'scale' || value === 'force' ? value : 'strip';
}

export function subtitleAlignX(value) {
  return value === 'left' || value === 'right' ? value : 'center';
}

/**
 * "#RRGGBB" with an opacity in percent as the player's r/g/b/a text, each part
 * a fraction of one ("#FFFFFF" at 80 gives "1/1/1/0.8"). Null for a colour
 * that is not six hexadecimal digits.
 */
export function colourText(hex, opacity = 100) {
  const match = /^#?([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(String(hex ?? '').trim());
  if (!match) return null;
  const [r, g, b] = match.slice(1).map((part) => Number.parseInt(part, 16) / 255);
  const alpha = clamp(Number(opacity), 0, 100) / 100;
  return `${r}/${g}/${b}/${Number.isFinite(alpha) ? alpha : 1}`;
}

/** The properties that give subtitles a font size, for the current override mode. */
export function subtitleSizeProperties(size, override) {
  return [
    ['sub-font-size', size],
    ['sub-scale', override === 'scale' ? clamp(size / 35, 0.2, 3) : 1],
    ['sub-ass-override', resolveSubAssOverride(override)],
    ['sub-ass-scale-with-window', true],
  ];
}

/** Every property that the subtitle settings give a selected subtitle track, in order. */
export function subtitleStyleProperties(settings = {}) {
  const properties = [['sub-visibility', true]];
  properties.push(...subtitleSizeProperties(settings.defaultSize ?? 35, settings.subAssOverride));
  if (settings.subColor) properties.push(['sub-color', settings.subColor]);
  if (settings.subBackgroundEnabled === true) {
    const colour = settings.subBackgroundColor ? colourText(settings.subBackgroundColor, settings.subBackgroundOpacity ?? 80) : null;
    if (colour) properties.push(['sub-back-color', colour], ['sub-border-style', 'background-box']);
  } else {
    const colour = colourText(settings.subBackgroundColor || '#000000', 0) ?? colourText('#000000', 0);
    properties.push(['sub-back-color', colour], ['sub-border-style', 'outline-and-shadow']);
  }
  if (settings.subOutlineColor) properties.push(['sub-border-color', settings.subOutlineColor]);
  if (settings.subVerticalOffset !== undefined && settings.subVerticalOffset !== null) {
    const offset = Number(settings.subVerticalOffset);
    if (Number.isFinite(offset)) properties.push(['sub-pos', clamp(offset, 0, 100)]);
  }
  properties.push(['sub-align-x', subtitleAlignX(settings.subAlign)]);
  return properties;
}

const AUDIO_PROFILES = {
  bass: 'lavfi=[bass=g=7:f=110:w=0.6]',
  voice: 'lavfi=[equalizer=f=300:t=q:w=1:g=-3,equalizer=f=2800:t=q:w=1:g=5]',
  'bass-reduce': 'lavfi=[bass=g=-8:f=110:w=0.6]',
  night: 'lavfi=[acompressor=ratio=3:threshold=-20dB:attack=20:release=300:makeup=4dB]',
};

export function buildAudioFilterString(settings = {}) {
  const filters = [];
  if (settings.audioNormalize === true) filters.push('dynaudnorm=f=500:g=31:p=0.9:m=4');
  if (Object.hasOwn(AUDIO_PROFILES, settings.audioProfile)) filters.push(AUDIO_PROFILES[settings.audioProfile]);
  // A limiter after any boost keeps the output from clipping.
  if (filters.length > 0) filters.push('lavfi=[alimiter=limit=0.97]');
  return filters.join(',');
}

/** The audio properties the settings give, in the order they are set. */
export function audioProperties(settings = {}) {
  const properties = [['af', buildAudioFilterString(settings)]];
  if (settings.audioDownmixStereo !== undefined) {
    properties.push(['audio-channels', settings.audioDownmixStereo ? 'stereo' : 'auto']);
  }
  if (settings.audioMaxVolume !== undefined) properties.push(['volume-max', settings.audioMaxVolume]);
  if (settings.audioDevice !== undefined) properties.push(['audio-device', settings.audioDevice]);
  return properties;
}

const HDR_PROPERTIES = [
  ['tone-mapping', 'spline', 'auto'],
  ['gamut-mapping-mode', 'perceptual', 'auto'],
  ['hdr-compute-peak', 'yes', 'auto'],
  ['hdr-contrast-recovery', '0.30', '0'],
  ['hdr-peak-percentile', '99.995', '0'],
  ['dither-depth', 'auto', 'auto'],
  ['target-trc', 'bt.1886', 'auto'],
  ['target-prim', 'bt.709', 'auto'],
  ['target-colorspace-hint', 'yes', 'yes'],
];

/** Tone mapping of HDR streams to an SDR display, on or back to the player's own choice. */
export function hdrProperties(on) {
  return HDR_PROPERTIES.map(([name, whenOn, whenOff]) => [name, on ? whenOn : whenOff]);
}
