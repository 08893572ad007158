import { useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Choice, Toggle } from '../../kit/controls.jsx';
import SliderRow from '../../kit/SliderRow.jsx';
import { handlerName } from './handlerName.js';
import { isClassicInterface, isCurrentInterface } from './interface.js';

const VISIBLE_HOURS = [2, 3, 4, 5, 6, 7, 8, 9, 10];
const BADGES = [
  ['epgMetadataBadgeResolution', 'badgeResolution'],
  ['epgMetadataBadgeFps', 'badgeFps'],
  ['epgMetadataBadgeSound', 'badgeSound'],
];
const BITRATE_ROWS = [
  ['', 'bitrateEpg'],
  ['Overlay', 'bitrateOverlay'],
  ['Search', 'bitrateSearch'],
  ['Failover', 'bitrateFailover'],
  ['Sports', 'bitrateSports'],
];
const BOLD = [
  ['epgBoldChannelNames', 'boldChannelNames'],
  ['epgBoldTopCategories', 'boldTopCategories'],
  ['epgBoldSourceCategories', 'boldSourceCategories'],
];
export const PREVIEW_FONT_DEFAULTS = Object.freeze({ epgTitleFontSize: 32, epgBodyFontSize: 16 });

/** The typed text as a whole number (what follows a decimal point is dropped); null for text that is not one. */
export function wholeNumberOf(text) {
  const number = Number.parseInt(String(text).trim(), 10);
  return Number.isFinite(number) ? number : null;
}

function TableSwitch({ label, checked, onChange }) {
  return (
    <label className="theme-toggle livetv-table-switch">
      <input type="checkbox" aria-label={label} checked={Boolean(checked)} onChange={(event) => onChange?.(event.target.checked)} />
    </label>
  );
}

// A percentage typed or slid; the handler keeps it in range. While the field
// has the focus it shows what was typed, so a value on its way ("1" of "100")
// is not replaced under the fingers.
function PercentRow({ label, hint, min, max, value, onChange }) {
  const { t } = useTranslation('settings');
  const id = useId();
  const [typed, setTyped] = useState(null);
  return (
    <div className="livetv-percent-row">
      <SliderRow
        id={`${id}-slider`}
        label={label}
        hint={hint}
        min={min}
        max={max}
        value={value}
        display={t('livetv.percent', { value })}
        onChange={(next) => onChange?.(next)}
      />
      <input
        type="text"
        inputMode="numeric"
        className="livetv-percent-field"
        aria-label={label}
        value={typed ?? String(value)}
        onChange={(event) => {
          setTyped(event.target.value);
          const number = wholeNumberOf(event.target.value);
          if (number !== null) onChange?.(number);
        }}
        onBlur={() => setTyped(null)}
      />
    </div>
  );
}

/** The "EPG Grid" tab: guide layout, badges, emphasis, preview fonts and the transparent overlay. */
export default function EpgGridTab(props) {
  const { t } = useTranslation('settings');
  const classic = isClassicInterface(props.modernUiEnabled);
  const change = (key) => (value) => props[handlerName(key)]?.(value);
  const toggle = (key, text) => (
    <Toggle
      id={`livetv-${key}`}
      label={t(`livetv.epg.${text}`)}
      hint={t(`livetv.epg.${text}Hint`)}
      checked={props[key]}
      onChange={change(key)}
    />
  );
  const hours = props.epgVisibleHours === 'auto' || props.epgVisibleHours === undefined ? 'auto' : String(props.epgVisibleHours);
  const titleSize = props.epgTitleFontSize ?? PREVIEW_FONT_DEFAULTS.epgTitleFontSize;
  const bodySize = props.epgBodyFontSize ?? PREVIEW_FONT_DEFAULTS.epgBodyFontSize;

  return (
    <div className="livetv-epg-settings">
      <section className="theme-card">
        {toggle('epgThreeColumn', 'threeColumn')}
        {toggle('categorySidebarAutohide', 'autohideSidebar')}
        <Choice
          id="livetv-visible-hours"
          label={t('livetv.epg.visibleHours')}
          value={hours}
          options={[
            ['auto', t('livetv.epg.visibleHoursAuto')],
            ...VISIBLE_HOURS.map((count) => [String(count), t('livetv.epg.hours', { count })]),
          ]}
          onChange={(value) => change('epgVisibleHours')(value === 'auto' ? 'auto' : Number(value))}
        />
        <p className="theme-hint">{t('livetv.epg.visibleHoursHint')}</p>
        <Choice
          id="livetv-clock-format"
          label={t('livetv.epg.clockFormat')}
          value={props.epgClockFormat === '24h' ? '24h' : '12h'}
          options={[['12h', t('livetv.epg.clock12')], ['24h', t('livetv.epg.clock24')]]}
          onChange={change('epgClockFormat')}
        />
        <p className="theme-hint">{t('livetv.epg.clockFormatHint')}</p>
        {toggle('epgResolutionFilterEnabled', 'resolutionFilter')}
        {toggle('epgShowDate', 'showDate')}
        {classic && toggle('epgDarkenCurrent', 'darkenCurrent')}
        {toggle('epgHighlightBorderCurrent', 'highlightBorder')}
        {classic && (
          <div className="epg-emphasis-preview" data-testid="epg-emphasis-preview">
            <span className="theme-field-label">{t('livetv.epg.preview')}</span>
            <div className="epg-emphasis-blocks">
              <div className="epg-emphasis-block">{t('livetv.epg.otherProgram')}</div>
              <div className={`epg-emphasis-block is-current${props.epgDarkenCurrent ? ' is-darker' : ''}`}>{t('livetv.epg.currentProgram')}</div>
            </div>
          </div>
        )}
      </section>

      <section className="theme-card">
        <h4>{t('livetv.epg.badgesTitle')}</h4>
        <p className="theme-hint">{t('livetv.epg.badgesHint')}</p>
        <table className="livetv-settings-table">
          <thead>
            <tr>{BADGES.map(([key, text]) => <th key={key} scope="col">{t(`livetv.epg.${text}`)}</th>)}</tr>
          </thead>
          <tbody>
            <tr>
              {BADGES.map(([key, text]) => (
                <td key={key}><TableSwitch label={t(`livetv.epg.${text}`)} checked={props[key]} onChange={change(key)} /></td>
              ))}
            </tr>
          </tbody>
        </table>
        {toggle('epgMetadataBadgeFhdLabels', 'fhdLabels')}
        {toggle('epgMetadataBadgeFpsSuffix', 'fpsSuffix')}
        <h4 className="livetv-sub-heading">{t('livetv.epg.bitrateTitle')}</h4>
        <p className="theme-hint">{t('livetv.epg.bitrateHint')}</p>
        <table className="livetv-settings-table">
          <thead>
            <tr>
              <th scope="col">{t('livetv.epg.bitrateLocation')}</th>
              <th scope="col">{t('livetv.epg.bitrateVideo')}</th>
              <th scope="col">{t('livetv.epg.bitrateAudio')}</th>
            </tr>
          </thead>
          <tbody>
            {BITRATE_ROWS.map(([suffix, text]) => {
              const place = t(`livetv.epg.${text}`);
              const video = `epgMetadataBadgeBitrate${suffix}`;
              const audio = `epgMetadataBadgeAudioBitrate${suffix}`;
              return (
                <tr key={text}>
                  <th scope="row">{place}</th>
                  <td><TableSwitch label={`${place}: ${t('livetv.epg.bitrateVideo')}`} checked={props[video]} onChange={change(video)} /></td>
                  <td><TableSwitch label={`${place}: ${t('livetv.epg.bitrateAudio')}`} checked={props[audio]} onChange={change(audio)} /></td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </section>

      {!isCurrentInterface(props.modernUiEnabled) && (
        <section className="theme-card" data-testid="epg-bold-section">
          <h4>{t('livetv.epg.boldTitle')}</h4>
          <p className="theme-hint">{t('livetv.epg.boldHint')}</p>
          {BOLD.map(([key, text]) => (
            <Toggle key={key} id={`livetv-${key}`} label={t(`livetv.epg.${text}`)} checked={props[key]} onChange={change(key)} />
          ))}
        </section>
      )}

      <section className="theme-card">
        <div className="theme-section-head">
          <h4>{t('livetv.epg.previewFontsTitle')}</h4>
          <button
            type="button"
            className="btn-secondary"
            onClick={() => {
              for (const [key, size] of Object.entries(PREVIEW_FONT_DEFAULTS)) change(key)(size);
            }}
          >
            {t('livetv.resetToDefault')}
          </button>
        </div>
        <p className="theme-hint">{t('livetv.epg.previewFontsHint')}</p>
        <SliderRow
          id="livetv-epgTitleFontSize"
          label={t('livetv.epg.titleFontSize')}
          min={16}
          max={64}
          value={titleSize}
          display={t('livetv.px', { value: titleSize })}
          onChange={change('epgTitleFontSize')}
        />
        <p className="livetv-font-sample" style={{ fontSize: `${titleSize}px` }}>{t('livetv.epg.sampleTitle')}</p>
        <SliderRow
          id="livetv-epgBodyFontSize"
          label={t('livetv.epg.bodyFontSize')}
          min={10}
          max={32}
          value={bodySize}
          display={t('livetv.px', { value: bodySize })}
          onChange={change('epgBodyFontSize')}
        />
        <p className="livetv-font-sample" style={{ fontSize: `${bodySize}px` }}>{t('livetv.epg.sampleBody')}</p>
      </section>

      <section className="theme-card">
        <h4>{t('livetv.epg.previewPanelTitle')}</h4>
        <p className="theme-hint">{t('livetv.epg.previewPanelHint')}</p>
        <Choice
          id="livetv-epg-view"
          label={t('livetv.epg.viewLayout')}
          value={props.epgView === 'alternate' ? 'alternate' : 'traditional'}
          options={[['traditional', t('livetv.epg.viewTraditional')], ['alternate', t('livetv.epg.viewAlternate')]]}
          onChange={change('epgView')}
        />
        <p className="theme-hint">{t('livetv.epg.viewLayoutHint')}</p>
      </section>

      <section className="theme-card">
        <h4>{t('livetv.epg.transparentTitle')}</h4>
        <p className="theme-hint">{t('livetv.epg.transparentHint')}</p>
        <PercentRow
          label={t('livetv.epg.overlayHeight')}
          hint={t('livetv.epg.overlayHeightHint')}
          min={25}
          max={100}
          value={props.transparentGuideHeight ?? 40}
          onChange={change('transparentGuideHeight')}
        />
        {toggle('transparentGuideHideHeader', 'hideTopRow')}
        {toggle('transparentGuideOnZap', 'zap')}
        <PercentRow
          label={t('livetv.epg.overlayOpacity')}
          hint={t('livetv.epg.overlayOpacityHint')}
          min={0}
          max={100}
          value={props.transparentGuideOverlayOpacity ?? 55}
          onChange={change('transparentGuideOverlayOpacity')}
        />
        <PercentRow
          label={t('livetv.epg.sidebarOpacity')}
          hint={t('livetv.epg.sidebarOpacityHint')}
          min={0}
          max={100}
          value={props.transparentGuideSidebarOpacity ?? 55}
          onChange={change('transparentGuideSidebarOpacity')}
        />
      </section>
    </div>
  );
}
