import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../settings/store.js';
import { DEFAULT_CUSTOM_THEME } from '../settings/defaults.js';
import { PRESETS } from '../theme/styles/presetRules.js';
import { extractTemplate } from '../theme/extractor.js';
import { normaliseCustomConfig } from '../theme/customTheme.js';
import { ColourPicker, Slider, Toggle } from '../kit/controls.jsx';
import FontChoice from './FontChoice.jsx';
import SavedThemes from './SavedThemes.jsx';
import { presetName } from './presetName.js';
import { configOf } from '../theme/savedThemes.js';

const GRADIENT_FIELDS = ['gradientStart', 'gradientColor4', 'gradientMiddle', 'gradientColor5', 'gradientEnd'];
const BLOBS = [1, 2, 3, 4];

function Editor({ config, onField }) {
  const { t } = useTranslation('settings');
  const appFontFamily = useSettingsStore((s) => s.appFontFamily);
  const appCustomFontName = useSettingsStore((s) => s.appCustomFontName);
  const updateAppFont = useSettingsStore((s) => s.updateAppFont);
  const c = normaliseCustomConfig(config);
  return (
    <>
      <section className="theme-card">
        <h4>{t('theme.backgroundAndAccent')}</h4>
        <div className="pill-tabs">
          {[['solid', t('theme.solidColor')], ['gradient', t('theme.gradient')]].map(([type, label]) => (
            <button key={type} type="button" className={`pill-tab${c.backgroundType === type ? ' active' : ''}`} onClick={() => onField('backgroundType', type)}>{label}</button>
          ))}
        </div>
        <div className="theme-colours">
          {c.backgroundType === 'gradient'
            ? GRADIENT_FIELDS.map((field) => <ColourPicker key={field} label={t(`theme.fields.${field}`)} value={c[field]} onChange={(v) => onField(field, v)} />)
            : <ColourPicker label={t('theme.fields.backgroundColor')} value={c.backgroundColor} onChange={(v) => onField('backgroundColor', v)} />}
          <ColourPicker label={t('theme.fields.accentColor')} value={c.accentColor} onChange={(v) => onField('accentColor', v)} />
          <ColourPicker label={t('theme.fields.textColor')} value={c.textColor} onChange={(v) => onField('textColor', v)} />
          <ColourPicker label={t('theme.fields.textSecondaryColor')} value={c.textSecondaryColor} onChange={(v) => onField('textSecondaryColor', v)} />
        </div>
      </section>
      <section className="theme-card">
        <h4>{t('theme.typography')}</h4>
        <FontChoice family={appFontFamily} fontName={appCustomFontName} onChange={(family, data, format, name) => updateAppFont(family, data ?? '', format ?? '', name ?? '')} />
      </section>
      <section className="theme-card">
        <h4>{t('theme.glassSurfaces')}</h4>
        <div className="theme-colours">
          <ColourPicker label={t('theme.fields.surfaceColor')} value={c.surfaceColor} onChange={(v) => onField('surfaceColor', v)} />
          <ColourPicker label={t('theme.fields.surfaceBorderColor')} value={c.surfaceBorderColor} onChange={(v) => onField('surfaceBorderColor', v)} />
        </div>
        <Slider label={t('theme.fields.surfaceOpacity')} value={c.surfaceOpacity} min={0.1} max={1} step={0.05} onChange={(v) => onField('surfaceOpacity', v)} />
        <Slider label={t('theme.fields.surfaceBorderOpacity')} value={c.surfaceBorderOpacity} min={0} max={0.8} step={0.05} onChange={(v) => onField('surfaceBorderOpacity', v)} />
        <Slider label={t('theme.fields.glassBlur')} value={c.glassBlur} min={0} max={40} unit="px" onChange={(v) => onField('glassBlur', v)} />
        <Slider label={t('theme.fields.glassSaturation')} value={c.glassSaturation} min={100} max={200} step={5} unit="%" onChange={(v) => onField('glassSaturation', v)} />
        <Slider label={t('theme.fields.glassOverlayOpacity')} value={c.glassOverlayOpacity} min={0.1} max={1} step={0.05} onChange={(v) => onField('glassOverlayOpacity', v)} />
      </section>
      <section className="theme-card">
        <h4>{t('theme.bulbs')}</h4>
        <Toggle id="theme-show-bulbs" label={t('theme.showBulbs')} checked={c.showGlassBlobs} onChange={(v) => onField('showGlassBlobs', v)} />
        {c.showGlassBlobs && BLOBS.map((n) => (
          <div key={n} className="theme-row">
            <ColourPicker label={t('theme.bulb', { n })} value={c[`customBlob${n}`]} onChange={(v) => onField(`customBlob${n}`, v)} />
            <Slider label={t('theme.intensity')} value={c[`customBlob${n}Opacity`]} min={0} max={1} step={0.05} scale={100} unit="%" onChange={(v) => onField(`customBlob${n}Opacity`, v)} />
          </div>
        ))}
      </section>
      <section className="theme-card">
        <Toggle id="theme-custom-oled" label={t('theme.oledBlack')} hint={t('theme.customOledHint')} checked={c.oledBlack} onChange={(v) => onField('oledBlack', v)} />
      </section>
    </>
  );
}

/** The custom theme: templates, reset, saved themes and the editor. */
export default function CustomThemeTab({ customThemeConfig, onThemeChange, onCustomThemeConfigChange }) {
  const { t } = useTranslation('settings');
  const saved = useSettingsStore((s) => s.savedCustomThemes);
  const setSaved = useSettingsStore((s) => s.setSavedCustomThemes);
  const config = customThemeConfig ?? DEFAULT_CUSTOM_THEME;
  const use = (next) => {
    onCustomThemeConfigChange(next);
    onThemeChange('custom');
  };
  const list = Array.isArray(saved) ? saved : [];
  return (
    <div className="custom-theme">
      <div className="theme-row">
        <select
          aria-label={t('theme.template')}
          value=""
          onChange={(event) => event.target.value && use(extractTemplate(event.target.value))}
        >
          <option value="">{t('theme.selectTemplate')}</option>
          {PRESETS.map((preset) => <option key={preset.id} value={preset.id}>{presetName(t, preset.id)}</option>)}
        </select>
        <button type="button" className="btn-secondary" onClick={() => use({ ...DEFAULT_CUSTOM_THEME })}>{t('theme.reset')}</button>
      </div>
      <SavedThemes
        config={config}
        saved={list}
        onSave={(entry) => setSaved([...list, entry])}
        onApply={use}
        onDelete={(id) => setSaved(list.filter((entry) => entry.id !== id))}
        onImport={(entry) => {
          setSaved([...list, entry]);
          use(configOf(entry));
        }}
      />
      <Editor config={config} onField={(field, value) => onCustomThemeConfigChange({ ...config, [field]: value })} />
    </div>
  );
}
