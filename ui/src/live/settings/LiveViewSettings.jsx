import { useTranslation } from 'react-i18next';
import { Choice, Toggle } from '../../kit/controls.jsx';
import SliderRow from '../../kit/SliderRow.jsx';
import { handlerName } from './handlerName.js';

// What "Reset to Default" puts back; the switches and the position stay.
export const OVERLAY_APPEARANCE_DEFAULTS = Object.freeze({
  channelInfoOverlayFontSize: 16,
  channelInfoOverlayLogoSize: 42,
  channelInfoOverlayLogoShape: 'square',
  channelInfoOverlayBoxWidth: 380,
  channelInfoOverlayOpacity: 55,
});

const SWITCHES = [
  ['channelInfoOverlayEnabled', 'enabled'],
  ['channelInfoOverlayHideDescription', 'hideDescription'],
  ['channelInfoOverlayHideMetaBadge', 'hideMetaBadge'],
  ['channelInfoOverlayHideLogo', 'hideLogo'],
  ['channelInfoOverlayHideTimer', 'hideTimer'],
];

const SLIDERS = [
  ['channelInfoOverlayFontSize', 'textSize', 10, 80, 1, 'px'],
  ['channelInfoOverlayLogoSize', 'logoSize', 24, 200, 1, 'px'],
  ['channelInfoOverlayBoxWidth', 'boxWidth', 200, 1200, 10, 'px'],
  ['channelInfoOverlayOpacity', 'opacity', 20, 90, 1, 'percent'],
];

function OverlayPreview({ fontSize, logoSize, horizontal, boxWidth, opacity }) {
  const { t } = useTranslation('settings');
  return (
    <div
      className="cio-preview"
      data-testid="cio-preview"
      style={{ maxWidth: `${boxWidth}px`, '--cio-preview-opacity': opacity / 100 }}
    >
      <div className="cio-preview-logo" style={{ width: `${horizontal ? logoSize * 1.75 : logoSize}px`, height: `${logoSize}px` }}>
        {t('livetv.liveView.previewLogo')}
      </div>
      <div className="cio-preview-text">
        <strong style={{ fontSize: `${fontSize}px` }}>{t('livetv.liveView.previewChannel')}</strong>
        <span style={{ fontSize: `${Math.max(10, fontSize - 4)}px` }}>{t('livetv.liveView.previewProgram')}</span>
      </div>
    </div>
  );
}

/** The channel information overlay: its switches and position, and, while it is on, its look with a preview. */
export default function LiveViewSettings(props) {
  const { t } = useTranslation('settings');
  const value = (key) => props[key] ?? OVERLAY_APPEARANCE_DEFAULTS[key];
  const change = (key) => (next) => props[handlerName(key)]?.(next);
  const resetAppearance = () => {
    for (const [key, fallback] of Object.entries(OVERLAY_APPEARANCE_DEFAULTS)) change(key)(fallback);
  };
  const slider = ([key, text, min, max, step, unit]) => (
    <SliderRow
      key={key}
      id={`livetv-${key}`}
      label={t(`livetv.liveView.${text}`)}
      hint={t(`livetv.liveView.${text}Hint`)}
      min={min}
      max={max}
      step={step}
      value={value(key)}
      display={t(`livetv.${unit}`, { value: value(key) })}
      onChange={change(key)}
    />
  );
  const shape = value('channelInfoOverlayLogoShape') === 'horizontal' ? 'horizontal' : 'square';
  return (
    <div className="livetv-live-view-settings">
      <section className="theme-card">
        <h4>{t('livetv.liveView.title')}</h4>
        <p className="theme-hint">{t('livetv.liveView.hint')}</p>
        {SWITCHES.map(([key, text]) => (
          <Toggle
            key={key}
            id={`livetv-${key}`}
            label={t(`livetv.liveView.${text}`)}
            hint={t(`livetv.liveView.${text}Hint`)}
            checked={props[key]}
            onChange={change(key)}
          />
        ))}
        <Choice
          id="livetv-overlay-position"
          label={t('livetv.liveView.position')}
          value={props.channelInfoOverlayPosition === 'right' ? 'right' : 'left'}
          options={[['left', t('livetv.liveView.left')], ['right', t('livetv.liveView.right')]]}
          onChange={change('channelInfoOverlayPosition')}
        />
        <p className="theme-hint">{t('livetv.liveView.positionHint')}</p>
        <Toggle
          id="livetv-failover-show-source"
          label={t('livetv.liveView.failoverSource')}
          hint={t('livetv.liveView.failoverSourceHint')}
          checked={props.failoverGroupShowSource}
          onChange={change('failoverGroupShowSource')}
        />
      </section>
      {props.channelInfoOverlayEnabled === true && (
        <>
          <section className="theme-card">
            <div className="theme-section-head">
              <h4>{t('livetv.liveView.appearanceTitle')}</h4>
              <button type="button" className="btn-secondary" onClick={resetAppearance}>{t('livetv.resetToDefault')}</button>
            </div>
            <p className="theme-hint">{t('livetv.liveView.appearanceHint')}</p>
            {SLIDERS.slice(0, 2).map(slider)}
            <div className="theme-field">
              <span className="theme-field-label">{t('livetv.liveView.logoShape')}</span>
              <small className="theme-hint">{t('livetv.liveView.logoShapeHint')}</small>
              <div className="pill-tabs">
                {[['square', 'square'], ['horizontal', 'horizontal']].map(([option, text]) => (
                  <button
                    key={option}
                    type="button"
                    className={`pill-tab${shape === option ? ' active' : ''}`}
                    aria-pressed={shape === option}
                    onClick={() => change('channelInfoOverlayLogoShape')(option)}
                  >
                    {t(`livetv.liveView.${text}`)}
                  </button>
                ))}
              </div>
            </div>
            {SLIDERS.slice(2).map(slider)}
          </section>
          <section className="theme-card">
            <h4>{t('livetv.liveView.previewTitle')}</h4>
            <p className="theme-hint">{t('livetv.liveView.previewHint')}</p>
            <OverlayPreview
              fontSize={Number(value('channelInfoOverlayFontSize'))}
              logoSize={Number(value('channelInfoOverlayLogoSize'))}
              horizontal={shape === 'horizontal'}
              boxWidth={Number(value('channelInfoOverlayBoxWidth'))}
              opacity={Number(value('channelInfoOverlayOpacity'))}
            />
          </section>
        </>
      )}
    </div>
  );
}
