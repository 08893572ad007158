import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Choice, Slider, Toggle } from '../kit/controls.jsx';
import FontChoice from './FontChoice.jsx';

const OVERLAY_HIDES = ['Description', 'MetaBadge', 'Logo', 'Timer'];

function Typography({ settings, onFontChange }) {
  const { t } = useTranslation('settings');
  return (
    <section className="theme-card">
      <h4>{t('ui.typography')}</h4>
      <FontChoice
        family={settings.appFontFamily}
        fontName={settings.appCustomFontName}
        onChange={(family, data, format, name) => onFontChange(
          family,
          data ?? settings.appCustomFontBase64 ?? '',
          format ?? settings.appCustomFontFormat ?? '',
          name ?? settings.appCustomFontName ?? '',
        )}
      />
    </section>
  );
}

function PlayerTab({ settings, onChange }) {
  const { t } = useTranslation('settings');
  const s = settings;
  return (
    <>
      <section className="theme-card">
        <h4>{t('ui.player.controls')}</h4>
        <Choice
          id="player-control-design"
          label={t('ui.player.controlDesign')}
          value={s.playerControlDesign ?? 'clean'}
          options={[['default', t('ui.player.legacy')], ['clean', t('ui.player.clean')]]}
          onChange={(v) => onChange('playerControlDesign', v)}
        />
        <Toggle id="show-volume-percent" label={t('ui.player.showVolumePercent')} checked={s.showVolumePercent ?? true} onChange={(v) => onChange('showVolumePercent', v)} />
      </section>
      <section className="theme-card">
        <h4>{t('ui.player.channelInfoOverlay')}</h4>
        <Toggle id="cio-enabled" label={t('ui.player.overlayEnabled')} checked={s.channelInfoOverlayEnabled} onChange={(v) => onChange('channelInfoOverlayEnabled', v)} />
        {OVERLAY_HIDES.map((part) => (
          <Toggle
            key={part}
            id={`cio-hide-${part}`}
            label={t(`ui.player.hide${part}`)}
            checked={s[`channelInfoOverlayHide${part}`]}
            onChange={(v) => onChange(`channelInfoOverlayHide${part}`, v)}
          />
        ))}
        <Choice
          id="cio-position"
          label={t('ui.player.position')}
          value={s.channelInfoOverlayPosition ?? 'left'}
          options={[['left', t('ui.player.left')], ['right', t('ui.player.right')]]}
          onChange={(v) => onChange('channelInfoOverlayPosition', v)}
        />
        <Slider label={t('ui.player.fontSize')} value={s.channelInfoOverlayFontSize ?? 16} min={10} max={80} unit="px" onChange={(v) => onChange('channelInfoOverlayFontSize', v)} />
        <Slider label={t('ui.player.logoSize')} value={s.channelInfoOverlayLogoSize ?? 42} min={24} max={200} unit="px" onChange={(v) => onChange('channelInfoOverlayLogoSize', v)} />
        <Choice
          id="cio-logo-shape"
          label={t('ui.player.logoShape')}
          value={s.channelInfoOverlayLogoShape ?? 'square'}
          options={[['square', t('ui.player.square')], ['horizontal', t('ui.player.horizontal')]]}
          onChange={(v) => onChange('channelInfoOverlayLogoShape', v)}
        />
        <Slider label={t('ui.player.boxWidth')} value={s.channelInfoOverlayBoxWidth ?? 380} min={200} max={1200} step={10} unit="px" onChange={(v) => onChange('channelInfoOverlayBoxWidth', v)} />
        <Slider label={t('ui.player.backgroundOpacity')} value={s.channelInfoOverlayOpacity ?? 55} min={20} max={90} unit="%" onChange={(v) => onChange('channelInfoOverlayOpacity', v)} />
      </section>
    </>
  );
}

/**
 * The "ui" tab: the general options (`general`) and typography under General,
 * and the Player sub-tab.
 */
export default function UiScreen({ settings, onChange, onFontChange, general = null, initialSubTab = null }) {
  const { t } = useTranslation('settings');
  const [sub, setSub] = useState(initialSubTab === 'player' ? 'player' : 'general');
  return (
    <div className="ui-screen">
      <div className="pill-tabs" role="tablist">
        {[['general', t('ui.general')], ['player', t('ui.playerTab')]].map(([id, label]) => (
          <button key={id} type="button" role="tab" aria-selected={sub === id} className={`pill-tab${sub === id ? ' active' : ''}`} onClick={() => setSub(id)}>{label}</button>
        ))}
      </div>
      {sub === 'general' ? (
        <>
          {general}
          <Typography settings={settings} onFontChange={onFontChange} />
        </>
      ) : <PlayerTab settings={settings} onChange={onChange} />}
    </div>
  );
}
