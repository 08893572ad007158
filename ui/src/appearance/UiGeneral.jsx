import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { invoke } from '../shell/core.js';
import { getCurrentWindow } from '../shell/window.js';
import { useSettingsStore } from '../settings/store.js';
import { Choice, Slider, Toggle } from '../kit/controls.jsx';
import { useFlash } from '../kit/useFlash.js';
import {
  DEFAULT_HEIGHT, DEFAULT_WIDTH, currentWindowSize, shownDesign, sizeOr,
} from './windowSize.js';
import { SETTINGS_COMMANDS } from '../settings/commands.js';

const FLASH_MS = 2000;
const quietly = (work) => Promise.resolve().then(work).catch(() => undefined);

function NumberField({ id, label, value, min, max, onChange }) {
  return (
    <div className="theme-field settings-number-field">
      <label className="theme-field-label" htmlFor={id}>{label}</label>
      <input id={id} type="number" min={min} max={max} value={value} onChange={(event) => onChange(event.target.value)} />
    </div>
  );
}

function WindowSettings({ options, change, win }) {
  const { t } = useTranslation('settings');
  const [width, setWidth] = useState(String(sizeOr(options.startupWidth, DEFAULT_WIDTH)));
  const [height, setHeight] = useState(String(sizeOr(options.startupHeight, DEFAULT_HEIGHT)));
  const [saved, flash] = useFlash();
  const save = (w, h) => {
    setWidth(String(w));
    setHeight(String(h));
    change({ startupWidth: w, startupHeight: h });
    flash(t('general.saved'), FLASH_MS);
  };
  const useCurrent = async () => {
    try {
      const size = await currentWindowSize(win());
      save(size.width, size.height);
    } catch {
      // the fields keep what they show
    }
  };
  return (
    <section className="theme-card">
      <h4>{t('general.windowTitle')}</h4>
      <p className="theme-hint">{t('general.windowDescription')}</p>
      <div className="theme-row">
        <NumberField id="startup-width" label={t('general.width')} value={width} min={400} max={7680} onChange={setWidth} />
        <NumberField id="startup-height" label={t('general.height')} value={height} min={300} max={4320} onChange={setHeight} />
      </div>
      <div className="theme-row">
        <button type="button" className="btn-primary" onClick={() => save(sizeOr(width, DEFAULT_WIDTH), sizeOr(height, DEFAULT_HEIGHT))}>
          {saved ?? t('general.apply')}
        </button>
        <button type="button" className="btn-secondary" onClick={useCurrent}>{t('general.useCurrent')}</button>
        <button type="button" className="btn-secondary" onClick={() => save(DEFAULT_WIDTH, DEFAULT_HEIGHT)}>{t('general.resetSize')}</button>
      </div>
      <p className="theme-hint">{t('general.windowHint')}</p>
      <Toggle
        id="dont-save-window-size"
        label={t('general.dontSaveSize')}
        hint={t('general.dontSaveSizeHint')}
        checked={options.dontSaveWindowSizeOnClose}
        onChange={(v) => change({ dontSaveWindowSizeOnClose: v })}
      />
    </section>
  );
}

/**
 * The UI tab's General options. `options` is the whole set of general options;
 * `onOptions` receives it whole with the changed values in it.
 */
export default function UiGeneral({ options, onOptions, win = getCurrentWindow }) {
  const { t } = useTranslation('settings');
  const scrollbar = useSettingsStore(useShallow((s) => ({ on: s.enableCustomScrollbarWidth, width: s.customScrollbarWidth })));
  const [scale, setScale] = useState(Number(options.uiScale) || 100);
  const [applied, flash] = useFlash();
  const change = (partial) => onOptions({ ...options, ...partial });
  const launchOn = options.launchOnStartup === true;

  const setLaunch = (enabled) => {
    const tray = enabled && options.launchToTrayOnStartup === true;
    change({ launchOnStartup: enabled, launchToTrayOnStartup: tray });
    quietly(() => invoke(SETTINGS_COMMANDS.setLaunchAtStartup, { enabled, tray }));
  };
  const setLaunchTray = (tray) => {
    if (!launchOn) return;
    change({ launchToTrayOnStartup: tray });
    quietly(() => invoke(SETTINGS_COMMANDS.setLaunchAtStartup, { enabled: launchOn, tray }));
  };

  return (
    <>
      <section className="theme-card">
        <h4>{t('general.title')}</h4>
        <div title={t('general.designTooltip')}>
          <Choice
            id="ui-design"
            label={t('general.design')}
            value={shownDesign(options.modernUiEnabled)}
            options={[['v1', t('general.designV1')], ['v2', t('general.designV2')], ['v3', t('general.designV3')]]}
            onChange={(v) => change({ modernUiEnabled: v === 'v1' ? false : v })}
          />
        </div>
        <Toggle
          id="collapse-source-categories"
          label={t('general.collapseCategories')}
          checked={options.collapseSourceCategoriesOnStartup}
          onChange={(v) => change({ collapseSourceCategoriesOnStartup: v })}
        />
        <Toggle
          id="minimize-to-tray"
          label={t('general.minimizeToTray')}
          hint={t('general.minimizeToTrayHint')}
          checked={options.minimizeToTray}
          onChange={(v) => {
            change({ minimizeToTray: v });
            quietly(() => invoke(SETTINGS_COMMANDS.setMinimizeToTray, { enabled: v }));
          }}
        />
        <Toggle id="launch-on-startup" label={t('general.launchOnStartup')} hint={t('general.launchOnStartupHint')} checked={launchOn} onChange={setLaunch} />
        <Toggle
          id="launch-to-tray"
          label={t('general.launchToTray')}
          hint={t('general.launchToTrayHint')}
          disabled={!launchOn}
          checked={launchOn && options.launchToTrayOnStartup === true}
          onChange={setLaunchTray}
        />
      </section>
      <section className="theme-card">
        <h4>{t('general.interfaceTitle')}</h4>
        <Toggle
          id="custom-scrollbar"
          label={t('general.overrideScrollbar')}
          checked={scrollbar.on}
          onChange={(v) => useSettingsStore.getState().setEnableCustomScrollbarWidth(v)}
        />
        {scrollbar.on && (
          <Slider
            label={t('general.scrollbarWidth', { px: sizeOr(scrollbar.width, 12) })}
            value={sizeOr(scrollbar.width, 12)}
            min={6}
            max={20}
            onChange={(v) => useSettingsStore.getState().setCustomScrollbarWidth(sizeOr(v, 12))}
          />
        )}
        <NumberField
          id="overlay-autohide"
          label={t('general.autohideTimer')}
          value={options.overlayAutohideTimer ?? 3}
          min={1}
          max={60}
          onChange={(v) => change({ overlayAutohideTimer: sizeOr(v, 3) })}
        />
        <Toggle id="overlay-click-only" label={t('general.overlayClickOnly')} checked={options.overlayOnClickOnly} onChange={(v) => change({ overlayOnClickOnly: v })} />
        <div className="settings-scale-row">
          <Slider label={t('general.uiScale')} value={scale} min={70} max={150} step={5} unit="%" onChange={setScale} />
          <button
            type="button"
            className="btn-primary"
            onClick={() => {
              change({ uiScale: scale });
              flash(t('general.applied'), FLASH_MS);
            }}
          >
            {applied ?? t('general.applyScale')}
          </button>
        </div>
      </section>
      <WindowSettings options={options} change={change} win={win} />
    </>
  );
}
