import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Slider, Toggle } from '../kit/controls.jsx';
import ChannelLogo, { VERDICT_RESET_EVENT } from './ChannelLogo.jsx';
import { BYTES_PER_MB, fetchLogoCacheStats, requestLogoCacheClear, requestLogoCachePrune } from './logoCacheClient.js';
import { clearLogoVerdicts } from './logoVerdicts.js';
import { formatCacheBytes, usagePercent } from './formatCacheBytes.js';
import { PREVIEW_CIRCLE, PREVIEW_NITE, PREVIEW_SPORT } from './previewLogos.js';
import './logoSettings.css';

const SIZE_PRESETS = [['small32', 32], ['default42', 42], ['large48', 48], ['xl56', 56]];
const CACHE_SIZE_PRESETS = [['mb100', 100], ['mb250', 250], ['mb500', 500], ['gb1', 1000], ['unlimited', 0]];
const TTL_PRESETS = [7, 14, 30, 90, 0];
const OLD_CONTENT_BOX_KEY = 'kemra.logo-contentbox.v1';

function Presets({ options, value, onChange }) {
  return (
    <div className="pill-tabs logo-presets">
      {options.map(([label, preset]) => (
        <button key={preset} type="button" className={`pill-tab${value === preset ? ' active' : ''}`} onClick={() => onChange(preset)}>
          {label}
        </button>
      ))}
    </div>
  );
}

function Setting({ title, sub, children }) {
  return (
    <div className="logo-setting">
      <div className="logo-setting-text">
        <span className="logo-setting-title">{title}</span>
        {sub && <small className="theme-hint">{sub}</small>}
      </div>
      {children}
    </div>
  );
}

function announceVerdictReset() {
  clearLogoVerdicts();
  window.dispatchEvent(new Event(VERDICT_RESET_EVENT));
}

function usePreviewMeasure(deps) {
  const ref = useRef(null);
  const [measured, setMeasured] = useState(null);
  useLayoutEffect(() => {
    const tile = ref.current?.querySelector('.guide-channel-logo');
    if (!tile) return;
    const rect = tile.getBoundingClientRect();
    setMeasured({
      width: Math.round(rect.width), height: Math.round(rect.height),
      radius: Math.round(parseFloat(window.getComputedStyle(tile).borderTopLeftRadius) || 0),
    });
  }, deps);
  return [ref, measured];
}

function Preview({ settings }) {
  const { t } = useTranslation(['settings', 'common']);
  const rectangle = settings.epgLogoDisplay === 'rectangle';
  const shape = rectangle ? 'rectangle' : 'square';
  const autoBackground = settings.logoDefaultBackground ?? 'auto';
  const [ref, measured] = usePreviewMeasure([
    settings.channelLogoSize, settings.channelLogoRoundEdges, settings.epgLogoDisplay, settings.theme, settings.channelLogoPadding,
  ]);
  const captionOf = { auto: 'defaultBgAuto', light: 'defaultBgLight', dark: 'defaultBgDark' };
  const tiles = [
    [PREVIEW_SPORT, 'Sport', 'dark', t('livetv.logos.darkTile')],
    [PREVIEW_CIRCLE, 'Circle', 'light', t('livetv.logos.lightTile')],
    [PREVIEW_NITE, 'Nite', autoBackground, t(`livetv.logos.${captionOf[autoBackground] ?? 'defaultBgAuto'}`)],
  ];
  return (
    <div className="logo-preview">
      <span className="logo-setting-title">{t('livetv.logos.livePreview')}</span>
      <div className="logo-preview-tiles" ref={ref}>
        {tiles.map(([src, name, background, caption]) => (
          <figure key={name} className="logo-preview-tile">
            <ChannelLogo src={src} name={name} lazy={false} background={background} shape={shape} />
            <figcaption>{caption}</figcaption>
          </figure>
        ))}
      </div>
      {measured && (
        <div className="logo-preview-facts">
          <span>
            {t('livetv.logos.formatLabel')}
            {' '}
            <strong>{t(rectangle ? 'common:rectangle' : 'common:square')}</strong>
            {` (${measured.width}px × ${measured.height}px)`}
          </span>
          <span>
            {t('livetv.logos.cornersLabel')}
            {' '}
            <strong>
              {settings.channelLogoRoundEdges === false
                ? t('livetv.logos.squarePx')
                : t('livetv.logos.roundedPx', { radius: measured.radius })}
            </strong>
          </span>
          <span>
            {t('livetv.logos.tileLayout')}
            {' '}
            <strong>{t(settings.channelLogoPadding === 'padded' ? 'livetv.logos.paddedTile' : 'livetv.logos.fullBleed')}</strong>
          </span>
        </div>
      )}
    </div>
  );
}

function SourceOverrides({ sources, settings, onSourceDisplayOverride, onSourceBackgroundOverride }) {
  const { t } = useTranslation(['settings', 'common']);
  const shapes = [['default', t('common:default')], ['square', t('common:square')], ['rectangle', t('common:rectangle')]];
  const backgrounds = [
    ['default', t('common:default')], ['light', t('livetv.logos.defaultBgLight')], ['dark', t('livetv.logos.defaultBgDark')],
    ['auto', t('livetv.logos.defaultBgAuto'), t('livetv.logos.defaultBgAutoTitle')],
  ];
  return (
    <div className="logo-source-overrides">
      <span className="logo-setting-title">{t('livetv.logos.perSourceOverridesTitle')}</span>
      <small className="theme-hint">{t('livetv.logos.perSourceOverridesSub')}</small>
      {sources.length === 0
        ? <p className="theme-hint">{t('livetv.logos.noSources')}</p>
        : sources.map((source) => {
          const shape = settings.sourceLogoDisplayOverrides?.[source.id] ?? 'default';
          const background = settings.sourceLogoBackgroundOverrides?.[source.id] ?? 'default';
          return (
            <div key={source.id} className="logo-source-row" data-source-id={source.id}>
              <span className="logo-source-name">{`${source.name} (${source.type ? String(source.type).toUpperCase() : 'M3U'})`}</span>
              <div className="logo-source-control">
                <small>{t('livetv.logos.perSourceShape')}</small>
                <div className="pill-tabs">
                  {shapes.map(([value, label]) => (
                    <button key={value} type="button" className={`pill-tab${shape === value ? ' active' : ''}`} onClick={() => onSourceDisplayOverride(source.id, value)}>{label}</button>
                  ))}
                </div>
              </div>
              <div className="logo-source-control">
                <small>{t('livetv.logos.perSourceBackground')}</small>
                <div className="pill-tabs">
                  {backgrounds.map(([value, label, title]) => (
                    <button key={value} type="button" title={title} className={`pill-tab${background === value ? ' active' : ''}`} onClick={() => onSourceBackgroundOverride(source.id, value)}>{label}</button>
                  ))}
                </div>
              </div>
            </div>
          );
        })}
    </div>
  );
}

function CacheStats({ stats, limitMb, clearing, onClear }) {
  const { t } = useTranslation(['settings', 'common']);
  const percent = usagePercent(stats?.total_bytes ?? 0, limitMb);
  const used = formatCacheBytes(stats?.total_bytes ?? 0);
  return (
    <div className="logo-cache-stats">
      <span className="logo-setting-title">{t('livetv.logos.cacheUsageStats')}</span>
      <div className="logo-cache-figures">
        <span>{stats ? t('livetv.logos.cachedLogos', { count: stats.total_files }) : t('livetv.logos.loadingStats')}</span>
        <span>{limitMb > 0 ? `${used} / ${limitMb} MB` : used}</span>
      </div>
      {limitMb > 0 && (
        <div className="logo-cache-bar" role="progressbar" aria-valuenow={percent} aria-valuemin={0} aria-valuemax={100}>
          <div className={`logo-cache-bar-fill${percent > 90 ? ' is-full' : ''}`} style={{ width: `${percent}%` }} />
        </div>
      )}
      <button type="button" className="btn-secondary" disabled={clearing} onClick={onClear}>
        {clearing ? t('common:clearing') : t('livetv.logos.clearLogoCache')}
      </button>
    </div>
  );
}

/** The channel logo settings: tile look, its preview, per-source overrides and the disk cache. */
export default function LogoSettingsTab({
  settings, onChange, onSourceDisplayOverride, onSourceBackgroundOverride, getSources = () => window.storage?.getSources?.(),
}) {
  const { t } = useTranslation(['settings', 'common']);
  const s = settings;
  const cacheEnabled = s.logoCacheEnabled === true;
  const maxMb = Number(s.logoCacheMaxMb ?? 250);
  const ttlDays = Number(s.logoCacheTtlDays ?? 30);
  const [stats, setStats] = useState(null);
  const [clearing, setClearing] = useState(false);
  const [resetting, setResetting] = useState(false);
  const [overridesOpen, setOverridesOpen] = useState(false);
  const [sources, setSources] = useState([]);
  const busy = useRef({ clearing: false, resetting: false });

  useEffect(() => {
    let current = true;
    const refresh = () => fetchLogoCacheStats(cacheEnabled, maxMb, ttlDays).then((answer) => { if (current) setStats(answer); });
    refresh();
    Promise.resolve().then(getSources).then((answer) => {
      if (current) setSources(Array.isArray(answer?.data) ? answer.data : []);
    }).catch(() => { if (current) setSources([]); });
    if (cacheEnabled) {
      requestLogoCachePrune(maxMb > 0 ? Math.round(maxMb * BYTES_PER_MB) : 0, ttlDays).then(() => { if (current) refresh(); });
    }
    return () => { current = false; };
  }, [cacheEnabled, maxMb, ttlDays]);

  const clearCache = async () => {
    if (busy.current.clearing) return;
    busy.current.clearing = true;
    setClearing(true);
    try {
      await requestLogoCacheClear();
      setStats(await fetchLogoCacheStats(cacheEnabled, maxMb, ttlDays));
      try {
        localStorage.removeItem(OLD_CONTENT_BOX_KEY);
      } catch {
        // nothing stored under the old key
      }
      announceVerdictReset();
    } finally {
      busy.current.clearing = false;
      setClearing(false);
    }
  };

  const resetDetection = () => {
    if (busy.current.resetting) return;
    busy.current.resetting = true;
    setResetting(true);
    try {
      announceVerdictReset();
    } finally {
      busy.current.resetting = false;
      setResetting(false);
    }
  };

  const background = s.logoDefaultBackground ?? 'auto';
  return (
    <div className="logo-settings">
      <section className="theme-card">
        <h4>{t('livetv.logos.logoPreferences')}</h4>
        <small className="theme-hint">{t('livetv.logos.logoPreferencesSub')}</small>
        <Setting title={t('livetv.logos.logoSize')} sub={t('livetv.logos.logoSizeSub')}>
          <div className="logo-size">
            <Slider label="" value={s.channelLogoSize ?? 42} min={20} max={64} step={2} unit="px" onChange={(v) => onChange('channelLogoSize', v)} />
            <div className="logo-size-range"><span>20px</span><span>64px</span></div>
            <Presets options={SIZE_PRESETS.map(([key, value]) => [t(`livetv.logos.${key}`), value])} value={s.channelLogoSize ?? 42} onChange={(v) => onChange('channelLogoSize', v)} />
          </div>
        </Setting>
        <Toggle id="logo-round-edges" label={t('livetv.logos.roundLogoEdges')} hint={t('livetv.logos.roundLogoEdgesSub')} checked={s.channelLogoRoundEdges !== false} onChange={(v) => onChange('channelLogoRoundEdges', v)} />
        <Toggle id="logo-light-detection" label={t('livetv.logos.lightBgDetection')} hint={t('livetv.logos.lightBgDetectionSub')} checked={s.logoLightBackgroundDetection !== false} onChange={(v) => onChange('logoLightBackgroundDetection', v)} />
        <Setting title={t('livetv.logos.defaultBg')} sub={t('livetv.logos.defaultBgSub')}>
          <Presets
            options={[['auto', t('livetv.logos.defaultBgAuto')], ['light', t('livetv.logos.defaultBgLight')], ['dark', t('livetv.logos.defaultBgDark')]].map(([v, label]) => [label, v])}
            value={background}
            onChange={(v) => onChange('logoDefaultBackground', v)}
          />
        </Setting>
        <Setting title={t('livetv.logos.resetBgDetection')} sub={t('livetv.logos.resetBgDetectionSub')}>
          <button type="button" className="btn-secondary" disabled={resetting} onClick={resetDetection}>
            {resetting ? t('common:clearing') : t('livetv.logos.resetBgDetection')}
          </button>
        </Setting>
        <Toggle id="logo-smart-trim" label={t('livetv.logos.smartTrim')} hint={t('livetv.logos.smartTrimSub')} checked={s.logoSmartTrim === true} onChange={(v) => onChange('logoSmartTrim', v)} />
        <Setting title={t('livetv.logos.tileLayout')} sub={t('livetv.logos.tileLayoutSub')}>
          <Presets options={[[t('livetv.logos.fullBleed'), 'none'], [t('livetv.logos.paddedTile'), 'padded']]} value={s.channelLogoPadding ?? 'padded'} onChange={(v) => onChange('channelLogoPadding', v)} />
        </Setting>
        <Preview settings={s} />
        <Toggle id="logo-prefer-epg" label={t('livetv.logos.preferEpgLogos')} hint={t('livetv.logos.preferEpgLogosSub')} checked={s.epgPreferEpgLogos === true} onChange={(v) => onChange('epgPreferEpgLogos', v)} />
        <Setting title={t('livetv.logos.displayIcons')} sub={t('livetv.logos.displayIconsSub')}>
          <div className="logo-display-icons">
            <select value={s.epgLogoDisplay ?? 'square'} aria-label={t('livetv.logos.displayIcons')} onChange={(event) => onChange('epgLogoDisplay', event.target.value)}>
              <option value="square">{t('livetv.logos.squareDefault')}</option>
              <option value="rectangle">{t('livetv.logos.rectangleHorizontal')}</option>
            </select>
            <button type="button" className="btn-secondary" onClick={() => setOverridesOpen((open) => !open)}>
              {overridesOpen ? t('livetv.logos.closeOverrides') : t('livetv.logos.perSourceOverrides')}
            </button>
          </div>
        </Setting>
        {overridesOpen && (
          <SourceOverrides
            sources={sources}
            settings={s}
            onSourceDisplayOverride={onSourceDisplayOverride}
            onSourceBackgroundOverride={onSourceBackgroundOverride}
          />
        )}
      </section>
      <section className="theme-card">
        <h4>{t('livetv.logos.logoCaching')}</h4>
        <small className="theme-hint">{t('livetv.logos.logoCachingSub')}</small>
        <Toggle id="logo-cache-enabled" label={t('livetv.logos.enableCaching')} hint={t('livetv.logos.enableCachingSub')} checked={cacheEnabled} onChange={(v) => onChange('logoCacheEnabled', v)} />
        {cacheEnabled && (
          <>
            <Setting title={t('livetv.logos.maxCacheSize')}>
              <Presets
                options={CACHE_SIZE_PRESETS.map(([key, value]) => [t(key === 'unlimited' ? 'common:unlimited' : `livetv.logos.${key}`), value])}
                value={maxMb}
                onChange={(v) => onChange('logoCacheMaxMb', v)}
              />
            </Setting>
            <Setting title={t('livetv.logos.cacheExpiration')}>
              <Presets
                options={TTL_PRESETS.map((days) => [days === 0 ? t('common:never') : t('livetv.logos.days', { count: days }), days])}
                value={ttlDays}
                onChange={(v) => onChange('logoCacheTtlDays', v)}
              />
            </Setting>
            <CacheStats stats={stats} limitMb={maxMb} clearing={clearing} onClear={clearCache} />
          </>
        )}
      </section>
    </div>
  );
}
