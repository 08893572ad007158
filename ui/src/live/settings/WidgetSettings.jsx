import { useTranslation } from 'react-i18next';
import SliderRow from '../../kit/SliderRow.jsx';
import { handlerName } from './handlerName.js';

export const WIDGET_DEFAULTS = Object.freeze({ widgetScale: 1, widgetBgOpacity: 0.55 });
export const SPORTS_DEFAULTS = Object.freeze({ sportsScale: 1, sportsBgOpacity: 0.7 });

const PRESETS = [75, 100, 125, 150];
// Past this factor the preview would leave the settings panel.
const PREVIEW_MAX_FACTOR = 2.5;
const PREVIEW_WIDTH = 700;
const PREVIEW_HEIGHT = 208;
const SAMPLE_LINES = [1, 2, 3, 4, 5];
const SAMPLE_CHIPS = [1, 2, 3];

const percentOf = (factor) => Math.round(Number(factor) * 100);
export const previewFactor = (scale) => Math.min(Number(scale), PREVIEW_MAX_FACTOR);

function ScaleGroup({ scaleKey, opacityKey, defaults, texts, props }) {
  const { t } = useTranslation('settings');
  const scale = props[scaleKey] ?? defaults[scaleKey];
  const opacity = props[opacityKey] ?? defaults[opacityKey];
  const set = (key, value) => props[handlerName(key)]?.(value);
  const percent = percentOf(scale);
  return (
    <>
      <SliderRow
        id={`livetv-${scaleKey}`}
        label={t(texts.scaleTextKey)}
        hint={t(texts.scaleHintKey)}
        min={50}
        max={400}
        step={5}
        value={percent}
        display={t('livetv.percent', { value: percent })}
        onChange={(value) => set(scaleKey, value / 100)}
      />
      <div className="theme-field">
        <span className="theme-field-label">{t('livetv.widgets.presets')}</span>
        <div className="pill-tabs">
          {PRESETS.map((preset) => (
            <button
              key={preset}
              type="button"
              className={`pill-tab${percent === preset ? ' active' : ''}`}
              aria-pressed={percent === preset}
              onClick={() => set(scaleKey, preset / 100)}
            >
              {t('livetv.percent', { value: preset })}
            </button>
          ))}
        </div>
      </div>
      <SliderRow
        id={`livetv-${opacityKey}`}
        label={t(texts.opacityTextKey)}
        hint={t(texts.opacityHintKey)}
        min={5}
        max={95}
        step={5}
        value={percentOf(opacity)}
        display={t('livetv.percent', { value: percentOf(opacity) })}
        onChange={(value) => set(opacityKey, value / 100)}
      />
      <button
        type="button"
        className="btn-secondary"
        onClick={() => {
          set(scaleKey, defaults[scaleKey]);
          set(opacityKey, defaults[opacityKey]);
        }}
      >
        {t('livetv.resetToDefaults')}
      </button>
    </>
  );
}

function SampleWidget({ title, prefix }) {
  const { t } = useTranslation('settings');
  return (
    <div className="widget-preview-box">
      <div className="widget-preview-header">{title}</div>
      <ul className="widget-preview-list">
        {SAMPLE_LINES.map((n) => (
          <li key={n}>
            <span className="widget-preview-channel">{t(`livetv.widgets.${prefix}Channel${n}`)}</span>
            {' - '}
            <span>{t(`livetv.widgets.${prefix}Program${n}`)}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}

function WidgetPreview({ scale, opacity }) {
  const { t } = useTranslation('settings');
  const factor = previewFactor(scale);
  return (
    <div className="widget-preview" style={{ '--widget-preview-opacity': opacity }}>
      <div className="widget-preview-scaled" data-testid="widget-preview" style={{ transform: `scale(${factor})` }}>
        <SampleWidget title={t('livetv.widgets.recent')} prefix="recent" />
        <SampleWidget title={t('livetv.widgets.favorites')} prefix="favorite" />
      </div>
      <div
        className="widget-preview-room"
        data-testid="widget-preview-room"
        style={{ height: `${Math.round(PREVIEW_HEIGHT * factor) + 8}px`, width: `${Math.round(PREVIEW_WIDTH * factor)}px` }}
      />
    </div>
  );
}

function SportsPreview({ scale, opacity }) {
  const { t } = useTranslation('settings');
  return (
    <div
      className="sports-preview"
      data-testid="sports-preview"
      style={{ '--sports-preview-opacity': opacity, '--sports-preview-factor': previewFactor(scale) }}
    >
      {SAMPLE_CHIPS.map((n) => (
        <span key={n} className="sports-preview-chip">
          <span className="sports-preview-league">{t(`livetv.widgets.chip${n}League`)}</span>
          <span>{`${t(`livetv.widgets.chip${n}Away`)} ${t(`livetv.widgets.chip${n}AwayScore`)}`}</span>
          <span className="sports-preview-versus">{t('livetv.widgets.versus')}</span>
          <span>{`${t(`livetv.widgets.chip${n}HomeScore`)} ${t(`livetv.widgets.chip${n}Home`)}`}</span>
          <span className="sports-preview-status">{t(`livetv.widgets.chip${n}Status`)}</span>
        </span>
      ))}
    </div>
  );
}

/** Size and background of the overlay widgets and of the sports scores bar, each with its preview. */
export default function WidgetSettings(props) {
  const { t } = useTranslation('settings');
  const widgetScale = props.widgetScale ?? WIDGET_DEFAULTS.widgetScale;
  const widgetOpacity = props.widgetBgOpacity ?? WIDGET_DEFAULTS.widgetBgOpacity;
  return (
    <div className="livetv-widget-settings">
      <section className="theme-card" data-group="widgets">
        <h4>{t('livetv.widgets.title')}</h4>
        <p className="theme-hint">{t('livetv.widgets.hint')}</p>
        <ScaleGroup
          scaleKey="widgetScale"
          opacityKey="widgetBgOpacity"
          defaults={WIDGET_DEFAULTS}
          texts={{
            scaleTextKey: 'livetv.widgets.scale', scaleHintKey: 'livetv.widgets.scaleHint',
            opacityTextKey: 'livetv.widgets.opacity', opacityHintKey: 'livetv.widgets.opacityHint',
          }}
          props={props}
        />
      </section>
      <section className="theme-card">
        <h4>{t('livetv.widgets.previewTitle')}</h4>
        <p className="theme-hint">{t('livetv.widgets.previewHint')}</p>
        <WidgetPreview scale={widgetScale} opacity={widgetOpacity} />
      </section>
      <section className="theme-card" data-group="sports">
        <h4>{t('livetv.widgets.sportsTitle')}</h4>
        <p className="theme-hint">{t('livetv.widgets.sportsHint')}</p>
        <ScaleGroup
          scaleKey="sportsScale"
          opacityKey="sportsBgOpacity"
          defaults={SPORTS_DEFAULTS}
          texts={{
            scaleTextKey: 'livetv.widgets.sportsScale', scaleHintKey: 'livetv.widgets.sportsScaleHint',
            opacityTextKey: 'livetv.widgets.sportsOpacity', opacityHintKey: 'livetv.widgets.sportsOpacityHint',
          }}
          props={props}
        />
        <SportsPreview scale={props.sportsScale ?? SPORTS_DEFAULTS.sportsScale} opacity={props.sportsBgOpacity ?? SPORTS_DEFAULTS.sportsBgOpacity} />
      </section>
    </div>
  );
}
