import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { COUNTRY_CHIPS } from '../naming/channelNames.js';
import { parseCountryText, toggleCountryText } from './selection.js';

const FEEDS = [
  ['merge_neutral_east', 'smartGrouping.rules.feedMerge', 'smartGrouping.rules.feedMergeHint'],
  ['combine_all', 'smartGrouping.rules.feedCombine', 'smartGrouping.rules.feedCombineHint'],
  ['strict_separate', 'smartGrouping.rules.feedStrict', 'smartGrouping.rules.feedStrictHint'],
];

const COUNTRY_MODES = [
  ['same_only', 'smartGrouping.rules.countrySame', 'smartGrouping.rules.countrySameHint'],
  ['acceptable_set', 'smartGrouping.rules.countrySet', 'smartGrouping.rules.countrySetHint'],
];

function SwitchRow({ label, hint, checked, onChange }) {
  return (
    <label className="sgw-switch-row">
      <span className="sgw-switch-text">
        <strong>{label}</strong>
        <small>{hint}</small>
      </span>
      <input type="checkbox" role="switch" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      <span className="sgw-switch" aria-hidden="true" />
    </label>
  );
}

function ChoiceGroup({ name, value, choices, onChange, t }) {
  return (
    <div className="sgw-choices" role="radiogroup">
      {choices.map(([id, label, hint]) => (
        <label key={id} className={`sgw-choice${value === id ? ' is-active' : ''}`} title={t(hint)}>
          <input type="radio" name={name} value={id} checked={value === id} onChange={() => onChange(id)} />
          <span>{t(label)}</span>
        </label>
      ))}
    </div>
  );
}

/** The matching rules handed to the grouping. */
export default function RulesTab({ rules, onChange }) {
  const { t } = useTranslation('settings');
  const ids = useId();
  const set = (key) => (value) => onChange({ ...rules, [key]: value });
  const chosen = parseCountryText(rules.countryText);
  const feedHint = FEEDS.find(([id]) => id === rules.feedMode)?.[2];
  const countryHint = COUNTRY_MODES.find(([id]) => id === rules.countryMode)?.[2];
  return (
    <div className="sgw-rules">
      <section className="sgw-card">
        <SwitchRow
          label={t('smartGrouping.rules.stripCountry')}
          hint={t('smartGrouping.rules.stripCountryHint')}
          checked={rules.stripCountryPrefixes}
          onChange={set('stripCountryPrefixes')}
        />
        <SwitchRow
          label={t('smartGrouping.rules.qualityVariants')}
          hint={t('smartGrouping.rules.qualityVariantsHint')}
          checked={rules.groupQualityVariants}
          onChange={set('groupQualityVariants')}
        />
        <SwitchRow
          label={t('smartGrouping.rules.callsign')}
          hint={t('smartGrouping.rules.callsignHint')}
          checked={rules.matchByCallsign}
          onChange={set('matchByCallsign')}
        />
      </section>

      <section className="sgw-card">
        <h4>{t('smartGrouping.rules.feedTitle')}</h4>
        <ChoiceGroup name={`${ids}-feed`} value={rules.feedMode} choices={FEEDS} onChange={set('feedMode')} t={t} />
        {feedHint && <p className="sgw-hint">{t(feedHint)}</p>}
      </section>

      <section className="sgw-card">
        <div className="sgw-slider-head">
          <label htmlFor={`${ids}-confidence`}><h4>{t('smartGrouping.rules.minConfidence')}</h4></label>
          <output htmlFor={`${ids}-confidence`}>{rules.minConfidence.toFixed(2)}</output>
        </div>
        <input
          id={`${ids}-confidence`}
          className="sgw-slider"
          type="range"
          min={0.5}
          max={1}
          step={0.05}
          value={rules.minConfidence}
          onChange={(event) => set('minConfidence')(Math.round(Number(event.target.value) * 100) / 100)}
        />
        <p className="sgw-hint">{t('smartGrouping.rules.minConfidenceHint')}</p>
      </section>

      <section className="sgw-card">
        <h4>{t('smartGrouping.rules.countryTitle')}</h4>
        <ChoiceGroup
          name={`${ids}-country`}
          value={rules.countryMode}
          choices={COUNTRY_MODES}
          onChange={set('countryMode')}
          t={t}
        />
        {countryHint && <p className="sgw-hint">{t(countryHint)}</p>}
        {rules.countryMode === 'acceptable_set' && (
          <div className="sgw-countries">
            <input
              type="text"
              aria-label={t('smartGrouping.rules.countryField')}
              placeholder={t('smartGrouping.rules.countryPlaceholder')}
              value={rules.countryText}
              onChange={(event) => set('countryText')(event.target.value)}
            />
            <div className="sgw-chips">
              {COUNTRY_CHIPS.map((code) => (
                <button
                  key={code}
                  type="button"
                  className={`sgw-chip${chosen.includes(code) ? ' is-active' : ''}`}
                  aria-pressed={chosen.includes(code)}
                  onClick={() => set('countryText')(toggleCountryText(rules.countryText, code))}
                >
                  {code}
                </button>
              ))}
            </div>
          </div>
        )}
      </section>
    </div>
  );
}
