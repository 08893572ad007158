// The Nuvio page's own stream settings, shown signed in or not: hover cards,
// Trakt rows, auto-play, the result cache and the stream badges.
import { useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Toggle } from '../../../kit/controls.jsx';
import { useEscapeKey } from '../../../kit/useEscapeKey.js';
import { BadgeSettings, NUVIO_BADGE_KEYS } from '../../../addons/index.js';

export const NUVIO_STREAM_DEFAULTS = Object.freeze({
  showNuvioHoverDetails: true,
  nuvioAutoPlayMode: 'manual',
  nuvioAutoPlayTimeout: 0,
  nuvioAutoPlaySourceScope: 'all',
  nuvioAutoPlayAllowedAddons: [],
  nuvioAutoPlayAllowedPlugins: [],
  nuvioAutoPlayRegex: '',
  nuvioCacheFetchResults: false,
  nuvioCacheFetchTimeout: 5,
  showNuvioStreamBadges: true,
  nuvioShowFileSizeBadges: true,
  nuvioStreamBadgePlacement: 'bottom',
  nuvioBadgeSize: 100,
  nuvioBadgeSources: [],
});

const MODES = [['manual', 'modeManual'], ['first-stream', 'modeFirst'], ['regex-match', 'modeRegex']];
const SCOPES = [['all', 'scopeAll'], ['installed-addons', 'scopeAddons'], ['enabled-plugins', 'scopePlugins']];

const clamp = (value, min, max, fallback) => {
  const number = Math.round(Number(value));
  return Number.isFinite(number) ? Math.min(max, Math.max(min, number)) : fallback;
};
const distinct = (names) => [...new Set(names.filter((name) => typeof name === 'string' && name !== ''))];

function NamePicker({ title, names, chosen, onChange, onClose }) {
  const { t } = useTranslation('nuvio');
  const id = useId();
  useEscapeKey(onClose, { first: true });
  const toggle = (name, on) => onChange(on ? [...chosen, name] : chosen.filter((entry) => entry !== name));
  return (
    <div className="modal-backdrop confirm-backdrop" role="presentation" onMouseDown={onClose}>
      <div
        className="modal confirm-dialog nuvio-settings__picker"
        role="dialog"
        aria-modal="true"
        aria-label={title}
        onMouseDown={(event) => event.stopPropagation()}
      >
        <h2>{title}</h2>
        {names.map((name, index) => (
          <Toggle key={name} id={`${id}-${index}`} label={name} checked={chosen.includes(name)} onChange={(on) => toggle(name, on)} />
        ))}
        <div className="confirm-buttons">
          <button type="button" className="btn-secondary" onClick={() => onChange([])}>{t('settings.clearAll')}</button>
          <button type="button" className="btn-primary" onClick={onClose}>{t('settings.done')}</button>
        </div>
      </div>
    </div>
  );
}

function AllowedList({ kind, names, chosen, onChange }) {
  const { t } = useTranslation('nuvio');
  const [open, setOpen] = useState(false);
  const label = chosen.length === 0 ? t(`settings.allowed${kind}All`) : t(`settings.allowed${kind}`, { count: chosen.length });
  return (
    <>
      <button type="button" className="btn-secondary" onClick={() => setOpen(true)}>{label}</button>
      {open && <NamePicker title={label} names={names} chosen={chosen} onChange={onChange} onClose={() => setOpen(false)} />}
    </>
  );
}

/**
 * `settings` holds the keys of NUVIO_STREAM_DEFAULTS; every change goes out
 * through `onChange(key, value)`. `addonNames` and `scraperNames` are the
 * enabled addons' and scrapers' names; `trakt` {connected, onCatalogs,
 * onConnect}.
 */
export default function StreamSettingsSections({ settings = {}, onChange, addonNames = [], scraperNames = [], trakt = {}, fetchFile }) {
  const { t } = useTranslation('nuvio');
  const id = useId();
  const value = (key) => settings[key] ?? NUVIO_STREAM_DEFAULTS[key];
  const change = (key, next) => onChange?.(key, next);
  const mode = MODES.some(([entry]) => entry === value('nuvioAutoPlayMode')) ? value('nuvioAutoPlayMode') : 'manual';
  const seconds = clamp(value('nuvioAutoPlayTimeout'), 0, 30, 0);
  const minutes = clamp(value('nuvioCacheFetchTimeout'), 1, 30, 5);
  const caching = value('nuvioCacheFetchResults') === true;
  const list = (key) => (Array.isArray(value(key)) ? value(key) : []);

  return (
    <>
      <section className="theme-card">
        <Toggle
          id={`${id}-hover`}
          label={t('settings.hoverDetails')}
          checked={value('showNuvioHoverDetails') !== false}
          onChange={(on) => change('showNuvioHoverDetails', on)}
        />
      </section>
      <section className="theme-card nuvio-settings__trakt">
        <h4>{t('settings.traktTitle')}</h4>
        <p className={trakt.connected ? 'nuvio-settings__ok' : 'theme-hint'}>
          {trakt.connected ? t('settings.traktConnected') : t('settings.traktDisconnected')}
        </p>
        <div className="nuvio-settings__row">
          <button type="button" className="btn-secondary" onClick={() => trakt.onCatalogs?.()}>{t('settings.traktCatalogs')}</button>
          {!trakt.connected && (
            <button type="button" className="btn-secondary" onClick={() => trakt.onConnect?.()}>{t('settings.traktConnect')}</button>
          )}
        </div>
      </section>
      <section className="theme-card nuvio-settings__autoplay">
        <h4>{t('settings.autoPlayTitle')}</h4>
        <label className="theme-field-label" htmlFor={`${id}-mode`}>{t('settings.autoPlayMode')}</label>
        <select id={`${id}-mode`} value={mode} onChange={(event) => change('nuvioAutoPlayMode', event.target.value)}>
          {MODES.map(([entry, label]) => <option key={entry} value={entry}>{t(`settings.${label}`)}</option>)}
        </select>
        <div className="theme-slider">
          <label className="theme-field-label" htmlFor={`${id}-timeout`}>{t('settings.timeout', { seconds })}</label>
          <input
            id={`${id}-timeout`}
            type="range"
            min={0}
            max={30}
            step={1}
            value={seconds}
            onChange={(event) => change('nuvioAutoPlayTimeout', clamp(event.target.value, 0, 30, 0))}
          />
        </div>
        <label className="theme-field-label" htmlFor={`${id}-scope`}>{t('settings.scope')}</label>
        <select id={`${id}-scope`} value={value('nuvioAutoPlaySourceScope')} onChange={(event) => change('nuvioAutoPlaySourceScope', event.target.value)}>
          {SCOPES.map(([entry, label]) => <option key={entry} value={entry}>{t(`settings.${label}`)}</option>)}
        </select>
        <label className="theme-field-label" htmlFor={`${id}-regex`}>{t('settings.regex')}</label>
        <input id={`${id}-regex`} value={value('nuvioAutoPlayRegex')} onChange={(event) => change('nuvioAutoPlayRegex', event.target.value)} />
        <div className="nuvio-settings__row">
          <AllowedList
            kind="Addons"
            names={distinct(addonNames)}
            chosen={list('nuvioAutoPlayAllowedAddons')}
            onChange={(next) => change('nuvioAutoPlayAllowedAddons', next)}
          />
          <AllowedList
            kind="Plugins"
            names={distinct(scraperNames)}
            chosen={list('nuvioAutoPlayAllowedPlugins')}
            onChange={(next) => change('nuvioAutoPlayAllowedPlugins', next)}
          />
        </div>
      </section>
      <section className="theme-card">
        <h4>{t('settings.cacheTitle')}</h4>
        <Toggle id={`${id}-cache`} label={t('settings.cacheToggle')} checked={caching} onChange={(on) => change('nuvioCacheFetchResults', on)} />
        {caching && (
          <div className="theme-slider">
            <label className="theme-field-label" htmlFor={`${id}-minutes`}>{t('settings.cacheExpiration', { minutes })}</label>
            <input
              id={`${id}-minutes`}
              type="range"
              min={1}
              max={30}
              step={1}
              value={minutes}
              onChange={(event) => change('nuvioCacheFetchTimeout', clamp(event.target.value, 1, 30, 5))}
            />
          </div>
        )}
      </section>
      <BadgeSettings
        keys={NUVIO_BADGE_KEYS}
        settings={settings}
        onChange={change}
        title={t('settings.badgesTitle')}
        needInputText={t('settings.badgesNeedInput')}
        fetchFile={fetchFile}
      />
    </>
  );
}
