import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ChannelLogo } from '../../logos/index.js';
import { effectiveCustomName } from './useChannelForm.js';
import SegmentSwitch from './SegmentSwitch.jsx';

const OFFSET_PRESETS = [-2, -1, 0, 1, 2];
const BACKGROUNDS = ['auto', 'light', 'dark'];
const PADDINGS = [null, 'default', 'none'];

function Card({ title, description, badge, children, className = '' }) {
  return (
    <section className={`epg-editor-card ${className}`.trim()}>
      <header className="epg-editor-card-head">
        <div>
          <h3>{title}</h3>
          <p>{description}</p>
        </div>
        {badge}
      </header>
      {children}
    </section>
  );
}

/** The channel's mapping, matching name, logo and time offset, and the reset. */
export default function ChannelTab({
  form, setField, patchForm, fullRow, channel, providerName, sourceNames, epgLogo, logoShape, defaultBackground,
  onReset,
}) {
  const { t } = useTranslation('epg');
  const [confirming, setConfirming] = useState(false);
  const custom = effectiveCustomName(form, providerName);
  const mapped = form.tvgId.trim() !== '';
  const pinShown = form.pinnedFeed && form.tvgId.trim() === form.loadedTvgId.trim();
  const playlistLogo = fullRow?.stream_icon || channel.stream_icon || '';
  const offsetNumber = Number.parseFloat(form.offset);

  useEffect(() => {
    if (!confirming) return undefined;
    const onKey = (event) => {
      if (event.key === 'Escape') {
        event.stopPropagation();
        setConfirming(false);
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [confirming]);

  const typeName = (value) => {
    const name = value.trim();
    patchForm({ customName: value, matchByAlias: Boolean(name) && name !== providerName });
  };
  let nameHint;
  if (!custom) nameHint = t('editor.matchingProvider', { provider: providerName });
  else if (form.matchByAlias) nameHint = t('editor.matchingCustom', { name: custom, provider: providerName });
  else nameHint = t('editor.matchingDisplayOnly', { name: custom, provider: providerName });

  const defaultLabel = defaultBackground && defaultBackground !== 'auto'
    ? `${t('editor.logo.default')} (${t(defaultBackground === 'light' ? 'editor.logo.light' : 'editor.logo.dark')})`
    : t('editor.logo.default');

  return (
    <div className="epg-editor-channel-tab">
      <Card
        title={t('editor.mapping.title')}
        description={t('editor.mapping.description')}
        badge={<span className={`epg-editor-badge ${mapped ? 'mapped' : 'unmapped'}`}>{t(mapped ? 'editor.mapped' : 'editor.unmapped')}</span>}
      >
        <label className="epg-editor-field">
          <span>{t('editor.tvgId')}</span>
          <input
            type="text"
            value={form.tvgId}
            placeholder={t('editor.tvgIdPlaceholder')}
            onChange={(event) => setField('tvgId', event.target.value)}
          />
          <small>{t('editor.tvgIdHint')}</small>
          {pinShown && (
            <small className="epg-editor-pin-hint">
              {t('editor.feedPinned', { name: sourceNames.get(form.pinnedFeed) ?? form.pinnedFeed })}
            </small>
          )}
        </label>
        {fullRow && (
          <div className="epg-editor-field epg-editor-names">
            <span>{t('editor.matchingName')}</span>
            <div className="epg-editor-name-row">
              <span className="epg-editor-name-label">{t('editor.providerName')}</span>
              <span className="epg-editor-provider">{providerName}</span>
            </div>
            <div className="epg-editor-name-row">
              <span className="epg-editor-name-label">{t('editor.myName')}</span>
              <input
                type="text"
                aria-label={t('editor.myName')}
                value={form.customName}
                placeholder={t('editor.myNamePlaceholder')}
                onChange={(event) => typeName(event.target.value)}
              />
              <button
                type="button"
                disabled={!custom && !form.matchByAlias}
                onClick={() => patchForm({ customName: '', matchByAlias: false })}
              >
                {t('editor.useProviderName')}
              </button>
            </div>
            {custom && (
              <SegmentSwitch
                options={[{ value: false, label: t('editor.providerName') }, { value: true, label: t('editor.myName') }]}
                value={form.matchByAlias}
                onChange={(value) => setField('matchByAlias', value)}
              />
            )}
            <small>{nameHint}</small>
          </div>
        )}
      </Card>

      <Card title={t('editor.logo.title')} description={t('editor.logo.description')}>
        <div className="epg-editor-logo-row">
          <div className={`epg-editor-logo-preview bg-${form.logoBackground === 'auto' ? defaultBackground || 'auto' : form.logoBackground} pad-${form.logoPadding ?? 'global'} shape-${logoShape}`}>
            <ChannelLogo src={form.logoUrl} name={providerName} className="channel-logo" placeholderClass="channel-logo-tile" />
          </div>
          <div className="epg-editor-logo-controls">
            <SegmentSwitch
              options={BACKGROUNDS.map((value) => ({
                value, title: t(`editor.logo.${value}Title`), label: value === 'auto' ? defaultLabel : t(`editor.logo.${value}`),
              }))}
              value={form.logoBackground}
              onChange={(value) => setField('logoBackground', value)}
            />
            <SegmentSwitch
              options={PADDINGS.map((value) => ({
                value, title: t(`editor.logo.padding.${value ?? 'global'}Title`), label: t(`editor.logo.padding.${value ?? 'global'}`),
              }))}
              value={form.logoPadding}
              onChange={(value) => setField('logoPadding', value)}
            />
          </div>
        </div>
        <label className="epg-editor-field">
          <span>{t('editor.logo.url')}</span>
          <input type="text" value={form.logoUrl} onChange={(event) => setField('logoUrl', event.target.value)} />
          <small>{t('editor.logo.urlHint')}</small>
        </label>
        {(playlistLogo || epgLogo) && (
          <div className="epg-editor-chips">
            <span>{t('editor.logo.quickSelect')}</span>
            {playlistLogo && (
              <button type="button" className={form.logoUrl === playlistLogo ? 'active' : ''} onClick={() => setField('logoUrl', playlistLogo)}>
                {t('editor.logo.playlist')}
              </button>
            )}
            {epgLogo && (
              <button type="button" className={form.logoUrl === epgLogo ? 'active' : ''} onClick={() => setField('logoUrl', epgLogo)}>
                {t('editor.logo.epg')}
              </button>
            )}
          </div>
        )}
      </Card>

      <Card title={t('editor.timing.title')} description={t('editor.timing.description')}>
        <label className="epg-editor-field">
          <span>{t('editor.timing.offset')}</span>
          <div className="epg-editor-offset">
            {OFFSET_PRESETS.map((hours) => (
              <button
                key={hours}
                type="button"
                className={`epg-editor-pill${offsetNumber === hours ? ' active' : ''}`}
                onClick={() => setField('offset', String(hours))}
              >
                {hours > 0 ? `+${hours}h` : `${hours}h`}
              </button>
            ))}
            <input
              type="number"
              step="0.5"
              min="-24"
              max="24"
              aria-label={t('editor.timing.offset')}
              value={form.offset}
              onChange={(event) => setField('offset', event.target.value)}
            />
          </div>
          <small>{t('editor.timing.hint')}</small>
        </label>
      </Card>

      <Card className="danger" title={t('editor.reset.title')} description={t('editor.reset.description')}>
        <div>
          <button type="button" className="epg-editor-danger" onClick={() => setConfirming(true)}>{t('editor.reset.button')}</button>
        </div>
      </Card>

      {confirming && (
        <div className="epg-editor-confirm-overlay" onMouseDown={(event) => { if (event.target === event.currentTarget) setConfirming(false); }}>
          <div className="epg-editor-confirm" role="alertdialog" aria-label={t('editor.reset.title')}>
            <h3>{t('editor.reset.title')}</h3>
            <p>{t('editor.reset.question', { name: providerName })}</p>
            <p>{t('editor.reset.warning')}</p>
            <div className="epg-editor-confirm-actions">
              <button type="button" onClick={() => setConfirming(false)}>{t('editor.cancel')}</button>
              <button type="button" className="epg-editor-danger" onClick={async () => { setConfirming(false); await onReset(); }}>
                {t('editor.reset.confirm')}
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
