import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../settings/store.js';
import {
  DEFAULT_PHONE_REMOTE_CONFIG, PHONE_REMOTE_ACTIONS, PHONE_REMOTE_SKINS, PHONE_REMOTE_TABS, findPhoneRemoteAction,
} from '../settings/phoneRemote.js';
import { useEscapeKey } from '../kit/useEscapeKey.js';
import './phoneRemoteCustomizer.css';

const K = 'controllers.remoteCustomizer.';
const CORNERS = [
  ['topLeft', 'cornerTopLeft', 'Open'],
  ['topRight', 'cornerTopRight', 'Screen'],
  ['bottomLeft', 'cornerBottomLeft', '-10s'],
  ['bottomRight', 'cornerBottomRight', '+10s'],
];
const CENTERS = [['top', 'centerTopBtn', 'Back'], ['bottom', 'centerBottomBtn', 'Play']];
const CENTER_SIZES = [['compact', 'centerSizeCompact'], ['normal', 'centerSizeNormal'], ['large', 'centerSizeLarge'], ['expanded', 'centerSizeExpanded']];
const BUTTON_SIZES = [['compact', 'buttonSizeCompact'], ['normal', 'buttonSizeNormal'], ['large', 'buttonSizeLarge']];
const LAYOUT_FLAGS = ['showNowPlaying', 'showSearch', 'showVolumeRocker', 'showChannelRocker', 'showCenterStack', 'showQuickActions'];

const shortLabel = (id) => findPhoneRemoteAction(id)?.shortLabel;
const caption = (button, fallback) => (button?.enabled === false ? '—' : button?.customLabel || shortLabel(button?.action) || fallback);

/** The tabs after switching `id` on or off; "remote" always stays. */
export function toggleTab(config, id, on) {
  const tabs = config.enabledTabs ?? DEFAULT_PHONE_REMOTE_CONFIG.enabledTabs;
  if (id === 'remote') return null;
  const enabledTabs = on ? (tabs.includes(id) ? tabs : [...tabs, id]) : tabs.filter((tab) => tab !== id);
  const current = config.layout?.defaultTab ?? 'remote';
  return { enabledTabs, layout: { defaultTab: enabledTabs.includes(current) ? current : 'remote' } };
}

function Switch({ checked, onChange, label, disabled = false }) {
  return (
    <label className={`remote-customizer-switch${disabled ? ' is-disabled' : ''}`}>
      <input type="checkbox" role="switch" checked={Boolean(checked)} disabled={disabled} onChange={(event) => onChange(event.target.checked)} aria-label={label} />
      <span className="remote-customizer-switch-track" aria-hidden="true" />
    </label>
  );
}

function ActionSelect({ value, disabled, onChange, label }) {
  return (
    <select className="remote-customizer-select" value={value ?? 'none'} disabled={disabled} aria-label={label} onChange={(event) => onChange(event.target.value)}>
      {!findPhoneRemoteAction(value) && <option value={value ?? 'none'}>{value ?? 'none'}</option>}
      {PHONE_REMOTE_ACTIONS.map((action) => <option key={action.id} value={action.id}>{action.label}</option>)}
    </select>
  );
}

function Section({ title, description, children }) {
  return (
    <section className="remote-customizer-section">
      <h3>{title}</h3>
      {description && <p className="remote-customizer-hint">{description}</p>}
      {children}
    </section>
  );
}

function Preview({ config }) {
  const { t } = useTranslation('settings');
  const layout = config.layout ?? {};
  const corners = config.cornerButtons ?? {};
  const centers = config.centerButtons ?? {};
  const skin = PHONE_REMOTE_SKINS.find((entry) => entry.id === config.skin) ?? PHONE_REMOTE_SKINS[0];
  const tabs = PHONE_REMOTE_TABS.filter((tab) => (config.enabledTabs ?? []).includes(tab.id));
  const corner = (key, fallback) => {
    const button = corners[key];
    return (
      <span className={`remote-preview-corner is-${key}${button?.enabled === false ? ' is-off' : ''}`} title={button?.action ?? ''}>
        {caption(button, fallback)}
      </span>
    );
  };
  return (
    <div className="remote-customizer-preview">
      <span className="remote-customizer-badge">{t(`${K}previewBadge`)}</span>
      <div
        className={`remote-preview-phone skin-${skin.id}`}
        data-testid="remote-preview"
        style={{ '--remote-skin-bg': skin.preview, '--remote-skin-accent': skin.accent, '--remote-skin-second': skin.second }}
      >
        <span className="remote-preview-notch" aria-hidden="true" />
        <div className="remote-preview-header"><strong>KEMRA</strong><span className="remote-preview-live">● Live</span></div>
        {layout.showNowPlaying !== false && (
          <div className="remote-preview-now">
            <span className="remote-preview-thumb">TV</span>
            <span><strong>Channel 4 HD</strong><small>Evening News · 18:00 – 19:00</small></span>
          </div>
        )}
        {layout.showSearch !== false && <div className="remote-preview-search">Search channels…</div>}
        <div className="remote-preview-dial">
          {corner('topLeft', 'Open')}
          {corner('topRight', 'Screen')}
          <span className="remote-preview-dpad"><span>OK</span></span>
          {corner('bottomLeft', '-10s')}
          {corner('bottomRight', '+10s')}
        </div>
        <div className="remote-preview-rockers">
          {layout.showVolumeRocker !== false && <span className="remote-preview-pillar"><b>+</b><b>🔇</b><b>-</b></span>}
          {layout.showCenterStack !== false && (
            <span className={`remote-preview-center size-${centers.size ?? 'normal'}`}>
              <b className={centers.top?.enabled === false ? 'is-off' : ''}>{caption(centers.top, 'Back')}</b>
              <b className={centers.bottom?.enabled === false ? 'is-off' : ''}>{caption(centers.bottom, 'Play')}</b>
            </span>
          )}
          {layout.showChannelRocker !== false && <span className="remote-preview-pillar"><b>▲</b><b>CH</b><b>▼</b></span>}
        </div>
        {layout.showQuickActions !== false && (config.quickActions ?? []).length > 0 && (
          <div className="remote-preview-quick">
            {config.quickActions.map((id) => <span key={id}>{shortLabel(id) ?? id}</span>)}
          </div>
        )}
        <div className="remote-preview-bar">
          {tabs.map((tab) => (
            <span key={tab.id} className={tab.id === (layout.defaultTab ?? 'remote') ? 'is-default' : ''}>{tab.label}</span>
          ))}
        </div>
      </div>
    </div>
  );
}

/** The phone remote's layout editor; every control writes at once, so paired phones follow each change. */
export default function PhoneRemoteCustomizer({ isOpen, onClose }) {
  const { t } = useTranslation('settings');
  const config = useSettingsStore((state) => state.phoneRemoteConfig) ?? DEFAULT_PHONE_REMOTE_CONFIG;
  const setConfig = useSettingsStore((state) => state.setPhoneRemoteConfig);
  const reset = useSettingsStore((state) => state.resetPhoneRemoteConfig);
  const [picked, setPicked] = useState(null);
  const [confirming, setConfirming] = useState(false);
  useEscapeKey(() => (confirming ? setConfirming(false) : onClose?.()), { active: Boolean(isOpen), first: true });
  if (!isOpen) return null;

  const layout = config.layout ?? {};
  const enabledTabs = config.enabledTabs ?? DEFAULT_PHONE_REMOTE_CONFIG.enabledTabs;
  const quick = config.quickActions ?? [];
  const available = PHONE_REMOTE_ACTIONS.filter((action) => !quick.includes(action.id));
  const chosen = available.some((action) => action.id === picked) ? picked : available[0]?.id;
  const writeButton = (group, key, button) => setConfig({ [group]: { [key]: button } });
  const chooseAction = (group, key, id, fallback) => {
    const button = config[group]?.[key] ?? {};
    writeButton(group, key, { ...button, action: id, customLabel: shortLabel(id) ?? fallback });
  };

  const buttonCard = (group, key, titleKey, fallback, chooseFallback) => {
    const button = config[group]?.[key] ?? {};
    const on = button.enabled !== false;
    return (
      <div key={key} className={`remote-customizer-card${on ? '' : ' is-off'}`}>
        <div className="remote-customizer-card-head">
          <strong>{t(`${K}${titleKey}`)}</strong>
          <Switch checked={on} label={t(`${K}${titleKey}`)} onChange={(value) => writeButton(group, key, { ...button, enabled: value })} />
        </div>
        <ActionSelect value={button.action} disabled={!on} label={t(`${K}${titleKey}`)} onChange={(id) => chooseAction(group, key, id, chooseFallback ?? fallback)} />
      </div>
    );
  };

  return (
    <div className="remote-customizer-backdrop" role="presentation" onClick={(event) => { if (event.target === event.currentTarget) onClose?.(); }}>
      <div className="remote-customizer" role="dialog" aria-modal="true" aria-labelledby="remote-customizer-title">
        <header className="remote-customizer-header">
          <div>
            <h2 id="remote-customizer-title">{t(`${K}title`)}</h2>
            <p className="remote-customizer-hint">{t(`${K}subtitle`)}</p>
          </div>
          <button type="button" className="remote-customizer-close" aria-label={t('common:close')} onClick={() => onClose?.()}>✕</button>
        </header>
        <div className="remote-customizer-body">
          <Preview config={config} />
          <div className="remote-customizer-controls">
            <Section title={t(`${K}skinsTitle`)} description={t(`${K}skinsDesc`)}>
              <div className="remote-customizer-skins">
                {PHONE_REMOTE_SKINS.map((skin) => (
                  <button
                    key={skin.id}
                    type="button"
                    className={`remote-customizer-skin${config.skin === skin.id ? ' is-selected' : ''}`}
                    aria-pressed={config.skin === skin.id}
                    onClick={() => setConfig({ skin: skin.id })}
                  >
                    <span className="remote-customizer-swatch" style={{ '--remote-skin-bg': skin.preview, '--remote-skin-accent': skin.accent }} aria-hidden="true">
                      <span />
                    </span>
                    <span>{skin.name}</span>
                  </button>
                ))}
              </div>
            </Section>

            <Section title={t(`${K}tabsTitle`)} description={t(`${K}tabsDesc`)}>
              {PHONE_REMOTE_TABS.map((tab) => (
                <div key={tab.id} className="remote-customizer-row">
                  <span><strong>{tab.label}</strong><small>{tab.description}</small></span>
                  <Switch
                    checked={tab.id === 'remote' || enabledTabs.includes(tab.id)}
                    disabled={tab.id === 'remote'}
                    label={tab.label}
                    onChange={(on) => { const next = toggleTab(config, tab.id, on); if (next) setConfig(next); }}
                  />
                </div>
              ))}
              <label className="remote-customizer-row">
                <span>{t(`${K}defaultTabLabel`)}</span>
                <select className="remote-customizer-select" value={layout.defaultTab ?? 'remote'} onChange={(event) => setConfig({ layout: { defaultTab: event.target.value } })}>
                  {enabledTabs.map((id) => (
                    <option key={id} value={id}>{PHONE_REMOTE_TABS.find((tab) => tab.id === id)?.label ?? id}</option>
                  ))}
                </select>
              </label>
            </Section>

            <Section title={t(`${K}cornersTitle`)} description={t(`${K}cornersDesc`)}>
              <div className="remote-customizer-grid">
                {CORNERS.map(([key, titleKey]) => buttonCard('cornerButtons', key, titleKey, 'Btn'))}
              </div>
            </Section>

            <Section title={t(`${K}centerButtonsTitle`)} description={t(`${K}centerButtonsDesc`)}>
              <label className="remote-customizer-row">
                <span>{t(`${K}centerSizeLabel`)}</span>
                <select className="remote-customizer-select" value={config.centerButtons?.size ?? 'normal'} onChange={(event) => setConfig({ centerButtons: { size: event.target.value } })}>
                  {CENTER_SIZES.map(([value, key]) => <option key={value} value={value}>{t(`${K}${key}`)}</option>)}
                </select>
              </label>
              <div className="remote-customizer-grid">
                {CENTERS.map(([key, titleKey, fallback]) => buttonCard('centerButtons', key, titleKey, fallback, fallback))}
              </div>
            </Section>

            <Section title={t(`${K}quickActionsTitle`)} description={t(`${K}quickActionsDesc`)}>
              <div className="remote-customizer-pills">
                {quick.map((id) => (
                  <span key={id} className="remote-customizer-pill">
                    {findPhoneRemoteAction(id)?.label ?? id}
                    <button type="button" title={t(`${K}removeAction`)} aria-label={t(`${K}removeAction`)} onClick={() => setConfig({ quickActions: quick.filter((entry) => entry !== id) })}>✕</button>
                  </span>
                ))}
              </div>
              {available.length > 0 && (
                <div className="remote-customizer-add">
                  <select className="remote-customizer-select" value={chosen} aria-label={t(`${K}quickActionsTitle`)} onChange={(event) => setPicked(event.target.value)}>
                    {available.map((action) => <option key={action.id} value={action.id}>{action.label}</option>)}
                  </select>
                  <button type="button" className="btn-secondary" onClick={() => { if (chosen && !quick.includes(chosen)) setConfig({ quickActions: [...quick, chosen] }); setPicked(null); }}>
                    {t(`${K}addAction`)}
                  </button>
                </div>
              )}
            </Section>

            <Section title={t(`${K}layoutTitle`)}>
              {LAYOUT_FLAGS.map((flag) => (
                <div key={flag} className="remote-customizer-row">
                  <span>{t(`${K}${flag}`)}</span>
                  <Switch checked={layout[flag] !== false} label={t(`${K}${flag}`)} onChange={(on) => setConfig({ layout: { [flag]: on } })} />
                </div>
              ))}
              <label className="remote-customizer-row">
                <span>{t(`${K}buttonSize`)}</span>
                <select className="remote-customizer-select" value={layout.buttonSize ?? 'normal'} onChange={(event) => setConfig({ layout: { buttonSize: event.target.value } })}>
                  {BUTTON_SIZES.map(([value, key]) => <option key={value} value={value}>{t(`${K}${key}`)}</option>)}
                </select>
              </label>
            </Section>
          </div>
        </div>
        <footer className="remote-customizer-footer">
          <span className="remote-customizer-live"><span aria-hidden="true">●</span> {t(`${K}liveSyncNotice`)}</span>
          <span className="remote-customizer-footer-buttons">
            <button type="button" className="btn-secondary remote-customizer-reset" onClick={() => setConfirming(true)}>{t(`${K}resetDefaults`)}</button>
            <button type="button" className="btn-primary" onClick={() => onClose?.()}>{t('common:done')}</button>
          </span>
        </footer>
        {confirming && (
          <div className="remote-customizer-confirm-backdrop" role="presentation" onClick={(event) => { if (event.target === event.currentTarget) setConfirming(false); }}>
            <div className="remote-customizer-confirm" role="alertdialog" aria-modal="true" aria-labelledby="remote-customizer-reset-title">
              <span className="remote-customizer-confirm-mark" aria-hidden="true">⚠️</span>
              <h3 id="remote-customizer-reset-title">{t(`${K}resetDefaults`)}</h3>
              <p>{t(`${K}resetConfirm`)}</p>
              <div className="remote-customizer-footer-buttons">
                <button type="button" className="btn-secondary" onClick={() => setConfirming(false)}>{t('common:cancel')}</button>
                <button type="button" className="btn-primary remote-customizer-danger" onClick={() => { reset(); setConfirming(false); }}>{t('controllers.mapping.reset')}</button>
              </div>
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
