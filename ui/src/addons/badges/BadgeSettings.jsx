import { useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Choice, Toggle } from '../../kit/controls.jsx';
import { badgeImageUrl } from './builtIn.js';
import { compileBadgePattern, filterBadge, isUsableFilter } from './rules.js';
import {
  IMPORT_ERRORS, fetchBadgeRuleFile, importBadgeSource, normalizeBadgeSources, removeBadgeSource, toggleBadgeSource,
} from './sources.js';
import { StreamBadge, StreamBadgeList } from './StreamBadges.jsx';
import './badgeSettings.css';

/** The settings keys of one page's badges, and the style variable that scales them there. */
export const STREMIO_BADGE_KEYS = Object.freeze({
  enabled: 'showStremioStreamBadges',
  fileSize: 'showFileSizeBadges',
  placement: 'streamBadgePlacement',
  size: 'stremioBadgeSize',
  sources: 'badgeSources',
  scaleVariable: '--stremio-badge-scale',
});
export const NUVIO_BADGE_KEYS = Object.freeze({
  enabled: 'showNuvioStreamBadges',
  fileSize: 'nuvioShowFileSizeBadges',
  placement: 'nuvioStreamBadgePlacement',
  size: 'nuvioBadgeSize',
  sources: 'nuvioBadgeSources',
  scaleVariable: '--nuvio-badge-scale',
});

export const BADGE_SCALE = Object.freeze({ min: 80, max: 180, step: 5, initial: 100 });

const PREVIEW = ['r-4k', 'a-dv', 'a-at', 'ch-51'];
const PREVIEW_LABELS = { 'r-4k': '4K', 'a-dv': 'DV', 'a-at': 'Atmos', 'ch-51': '5.1' };
const previewBadges = () => PREVIEW.map((id) => ({
  label: PREVIEW_LABELS[id], imageUrl: badgeImageUrl(id), color: '#FFFFFF', borderColor: '#FFFFFF',
}));

const clampScale = (value) => {
  const number = Number(value);
  if (!Number.isFinite(number)) return BADGE_SCALE.initial;
  return Math.min(BADGE_SCALE.max, Math.max(BADGE_SCALE.min, number));
};

function errorText(t, error, needInputText) {
  switch (error.code) {
    case IMPORT_ERRORS.needInput: return needInputText ?? t('badges.needInput');
    case IMPORT_ERRORS.badScheme: return t('badges.badScheme');
    case IMPORT_ERRORS.http: return t('badges.httpStatus', { status: error.status ?? '' });
    case 'invalidJson':
    case 'missingFilters':
    case 'noUsableFilters': return t(`badges.${error.code}`);
    default: return t('badges.importFailed');
  }
}

// Every filter of a source as the badge it adds; a filter whose pattern does
// not compile is marked, as it never matches.
function SourcePreview({ source }) {
  const { t } = useTranslation('stremio');
  const filters = source.payload?.filters ?? [];
  return (
    <div className="badge-source-preview">
      <span className="badge-settings-caption">{t('badges.previewCount', { count: filters.length })}</span>
      <div className="badge-source-preview-list">
        {filters.map((filter, index) => {
          const broken = isUsableFilter(filter) && compileBadgePattern(filter.pattern) === null;
          const badge = filterBadge({ ...filter, name: filter.name || filter.id });
          const classes = [broken && 'is-broken', filter.isEnabled === false && 'is-off'].filter(Boolean).join(' ');
          return (
            <span key={`${filter.id}-${index}`} className="badge-source-preview-item">
              <StreamBadge badge={badge} className={classes} title={broken ? t('badges.brokenPattern', { name: badge.label }) : undefined} />
              {broken && <span className="badge-broken-mark" aria-label={t('badges.brokenPattern', { name: badge.label })}>⚠</span>}
            </span>
          );
        })}
      </div>
    </div>
  );
}

function SourceRow({ source, onToggle, onDelete }) {
  const { t } = useTranslation('stremio');
  const [open, setOpen] = useState(false);
  const filters = source.payload?.filters?.length ?? 0;
  const groups = source.payload?.groups?.length ?? 0;
  return (
    <li className={`badge-source${source.isActive ? '' : ' is-inactive'}`}>
      <div className="badge-source-head">
        <button type="button" className="badge-source-name" aria-expanded={open} onClick={() => setOpen((shown) => !shown)}>
          <span className="badge-source-arrow" aria-hidden="true">{open ? '▾' : '▸'}</span>
          {source.name}
        </button>
        <span className="badge-source-counts">{t('badges.counts', { filters, groups })}</span>
        <button type="button" className={`badge-source-state${source.isActive ? ' is-on' : ''}`} aria-pressed={source.isActive} onClick={onToggle}>
          {source.isActive ? t('badges.active') : t('badges.inactive')}
        </button>
        {!source.isDefault && <button type="button" className="badge-source-delete" onClick={onDelete}>{t('badges.delete')}</button>}
      </div>
      {open && <SourcePreview source={source} />}
    </li>
  );
}

function ImportForm({ sources, onSave, fetchFile, needInputText }) {
  const { t } = useTranslation('stremio');
  const [url, setUrl] = useState('');
  const [pasted, setPasted] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState(null);

  const submit = async (event) => {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    setError(null);
    const result = await importBadgeSource(sources, { url, pasted }, { fetchFile });
    setBusy(false);
    if (!result.ok) {
      setError(errorText(t, result.error, needInputText));
      return;
    }
    setUrl('');
    setPasted('');
    onSave(result.sources);
  };

  return (
    <form className="badge-import" onSubmit={submit}>
      <h5 className="badge-settings-caption">{t('badges.customRules')}</h5>
      <input
        type="text"
        aria-label={t('badges.urlLabel')}
        className="badge-input"
        placeholder={t('badges.urlPlaceholder')}
        value={url}
        onChange={(event) => setUrl(event.target.value)}
        spellCheck={false}
      />
      <textarea
        aria-label={t('badges.pasteLabel')}
        className="badge-input badge-paste"
        rows={4}
        placeholder={t('badges.pastePlaceholder')}
        value={pasted}
        onChange={(event) => setPasted(event.target.value)}
        spellCheck={false}
      />
      <div className="badge-import-actions">
        <button type="submit" className="btn-primary" disabled={busy}>{busy ? t('badges.importing') : t('badges.import')}</button>
        {error && <span className="badge-import-error" role="alert">{error}</span>}
      </div>
    </form>
  );
}

/**
 * The stream badge settings of one page (Stremio or Nuvio, by `keys`): the
 * switches, placement and scale with a live preview, rule import and the
 * list of sources. Every change goes out through `onChange(key, value)`.
 */
export default function BadgeSettings({
  keys = STREMIO_BADGE_KEYS, settings = {}, onChange, title, needInputText, fetchFile = fetchBadgeRuleFile,
}) {
  const { t } = useTranslation('stremio');
  const id = useId();
  const enabled = settings[keys.enabled] !== false;
  const scale = clampScale(settings[keys.size] ?? BADGE_SCALE.initial);
  const stored = settings[keys.sources];
  const sources = Array.isArray(stored) && stored.length > 0 ? stored : normalizeBadgeSources(stored);
  const save = (next) => onChange?.(keys.sources, next);

  return (
    <section className="theme-card badge-settings" style={{ '--badge-scale': scale / 100 }}>
      <h4>{title ?? t('badges.title')}</h4>
      <Toggle id={`${id}-enabled`} label={t('badges.enable')} checked={enabled} onChange={(on) => onChange?.(keys.enabled, on)} />
      {enabled && (
        <>
          <Toggle
            id={`${id}-size`}
            label={t('badges.fileSize')}
            checked={settings[keys.fileSize] !== false}
            onChange={(on) => onChange?.(keys.fileSize, on)}
          />
          <Choice
            id={`${id}-placement`}
            label={t('badges.position')}
            value={settings[keys.placement] === 'top' ? 'top' : 'bottom'}
            options={[['bottom', t('badges.positionBottom')], ['top', t('badges.positionTop')]]}
            onChange={(value) => onChange?.(keys.placement, value)}
          />
          <div className="theme-slider badge-scale">
            <label className="theme-field-label" htmlFor={`${id}-scale`}>{t('badges.scale', { percent: scale })}</label>
            <input
              id={`${id}-scale`}
              type="range"
              min={BADGE_SCALE.min}
              max={BADGE_SCALE.max}
              step={BADGE_SCALE.step}
              value={scale}
              onChange={(event) => onChange?.(keys.size, clampScale(event.target.value))}
            />
          </div>
          <div className="badge-live-preview">
            <span className="badge-settings-caption">{t('badges.livePreview')}</span>
            <StreamBadgeList badges={previewBadges()} scale={scale / 100} />
          </div>
          <ImportForm sources={sources} onSave={save} fetchFile={fetchFile} needInputText={needInputText} />
          <div className="badge-sources">
            <h5 className="badge-settings-caption">{t('badges.importedSources')}</h5>
            <ul>
              {sources.map((source) => (
                <SourceRow
                  key={source.url}
                  source={source}
                  onToggle={() => save(toggleBadgeSource(sources, source.url))}
                  onDelete={() => save(removeBadgeSource(sources, source.url))}
                />
              ))}
            </ul>
          </div>
        </>
      )}
    </section>
  );
}
