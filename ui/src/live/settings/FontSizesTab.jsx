import { useTranslation } from 'react-i18next';
import SliderRow from '../../kit/SliderRow.jsx';
import { handlerName } from './handlerName.js';
import { isCurrentInterface } from './interface.js';

const FONTS = [
  ['channelFontSize', 'channel', 'channelSample'],
  ['categoryFontSize', 'category', 'categorySample'],
  ['sourceFontSize', 'source', 'sourceSample'],
  ['epgProgramFontSize', 'program', 'programSample'],
];

/** The sizes "Reset to Default" puts back; the current interface has smaller channel names and a source size. */
export function fontDefaults(design) {
  return isCurrentInterface(design)
    ? { channelFontSize: 12, categoryFontSize: 13, sourceFontSize: 12, epgProgramFontSize: 14 }
    : { channelFontSize: 14, categoryFontSize: 14, epgProgramFontSize: 14 };
}

/** The "Font Sizes" tab: the guide's text sizes, each with a live sample. */
export default function FontSizesTab(props) {
  const { t } = useTranslation('settings');
  const defaults = fontDefaults(props.modernUiEnabled);
  const change = (key) => (value) => props[handlerName(key)]?.(value);
  const shown = FONTS.filter(([key]) => key !== 'sourceFontSize' || isCurrentInterface(props.modernUiEnabled));
  return (
    <section className="theme-card livetv-font-settings">
      <div className="theme-section-head">
        <h4>{t('livetv.fonts.title')}</h4>
        <button
          type="button"
          className="btn-secondary"
          onClick={() => {
            for (const [key, size] of Object.entries(defaults)) change(key)(size);
          }}
        >
          {t('livetv.resetToDefault')}
        </button>
      </div>
      <p className="theme-hint">{t('livetv.fonts.hint')}</p>
      {shown.map(([key, text, sample]) => {
        const size = props[key] ?? defaults[key] ?? 12;
        return (
          <div key={key} className="livetv-font-row" data-setting={key}>
            <SliderRow
              id={`livetv-${key}`}
              label={t(`livetv.fonts.${text}`)}
              min={10}
              max={24}
              value={size}
              display={t('livetv.px', { value: size })}
              onChange={change(key)}
            />
            <p className={`livetv-font-sample${key === 'sourceFontSize' ? ' is-source' : ''}`} style={{ fontSize: `${size}px` }}>
              <span className="livetv-font-sample-label">{t('livetv.fonts.preview')}</span>
              <span className="livetv-font-sample-text">{t(`livetv.fonts.${sample}`)}</span>
            </p>
          </div>
        );
      })}
    </section>
  );
}
