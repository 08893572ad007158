import { memo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PRESETS } from '../theme/styles/presetRules.js';
import { extractCurrentTheme } from '../theme/extractor.js';
import { Toggle } from '../kit/controls.jsx';
import CustomThemeTab from './CustomThemeTab.jsx';
import { presetName } from './presetName.js';

const oledOffered = (design, theme) => (design === 'v3' || design === undefined || design === null)
  && (theme === 'dark' || String(theme).startsWith('dark-'));

// A switch renders again only the tiles whose active mark changes.
const Tile = memo(function Tile({ active, name, description, preview, onChoose, id }) {
  return (
    <button type="button" className={`theme-tile${active ? ' active' : ''}`} data-theme-id={id} aria-pressed={active} onClick={() => onChoose(id)}>
      <span className="theme-tile-preview" style={{ background: preview }} />
      <span className="theme-tile-name">{name}</span>
      <span className="theme-tile-description">{description}</span>
      {active && <span className="theme-tile-tick" aria-hidden="true">✓</span>}
    </button>
  );
});

function PresetTab({ theme, customThemeConfig, onThemeChange, onCustomize, oledBlack, setOledBlack, modernUiEnabled }) {
  const { t } = useTranslation('settings');
  return (
    <div className="theme-presets">
      <div className="theme-section-head">
        <h3>{t('theme.selectTheme')}</h3>
        {theme !== 'custom' && (
          <button type="button" className="btn-secondary theme-customize" onClick={onCustomize}>
            {t('theme.customize', { name: presetName(t, theme) })}
          </button>
        )}
      </div>
      {oledOffered(modernUiEnabled, theme) && (
        <Toggle
          id="theme-oled-black"
          label={t('theme.oledBlack')}
          hint={t('theme.oledBlackHint', { name: presetName(t, theme) })}
          checked={oledBlack}
          onChange={setOledBlack}
        />
      )}
      <div className="theme-grid">
        {customThemeConfig && (
          <Tile
            id="custom"
            active={theme === 'custom'}
            name={t('theme.customTile')}
            description={t('theme.customTileDescription')}
            preview="var(--accent-primary)"
            onChoose={onThemeChange}
          />
        )}
        {PRESETS.map((preset) => (
          <Tile
            key={preset.id}
            {...preset}
            name={t(`theme.presets.${preset.id}.name`)}
            description={t(`theme.presets.${preset.id}.description`)}
            active={theme === preset.id}
            onChoose={onThemeChange}
          />
        ))}
      </div>
    </div>
  );
}

/** The "theme" tab: preset tiles and the custom theme. */
export default function ThemeScreen(props) {
  const { t } = useTranslation('settings');
  const { theme, onThemeChange, onCustomThemeConfigChange } = props;
  const [tab, setTab] = useState(theme === 'custom' ? 'custom' : 'presets');
  const customize = () => {
    onCustomThemeConfigChange(extractCurrentTheme());
    onThemeChange('custom');
  };
  return (
    <div className="theme-screen">
      <div className="pill-tabs" role="tablist">
        {[['presets', t('theme.presetThemes')], ['custom', t('theme.customTheme')]].map(([id, label]) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} className={`pill-tab${tab === id ? ' active' : ''}`} onClick={() => setTab(id)}>
            {label}
          </button>
        ))}
      </div>
      {tab === 'presets' ? <PresetTab {...props} onCustomize={customize} /> : <CustomThemeTab {...props} />}
    </div>
  );
}
