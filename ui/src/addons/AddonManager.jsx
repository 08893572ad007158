import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../kit/useEscapeKey.js';
import '../kit/dialog.css';
import { redactText } from '../text/redact.js';
import { openAddonConfigure } from './configure.js';
import { useStremioAddonStore } from './store.js';
import './addons.css';

const linkActive = (link) => {
  try {
    return Boolean(link?.isActive());
  } catch {
    return false;
  }
};

/**
 * The installed Stremio addons: install by manifest address, order (the
 * order is the priority of catalogs and streams), enable, configure and
 * uninstall. `accountSyncActive` says whether the account keeps the list
 * (else the store's account link is asked); `openConfigure` opens an
 * addon's settings page.
 */
export default function AddonManager({
  onClose, useStore = useStremioAddonStore, accountSyncActive, openConfigure = openAddonConfigure,
}) {
  const { t } = useTranslation('stremio');
  const addons = useStore((state) => state.addons);
  const reordered = useStore((state) => state.addonsReordered);
  const link = useStore((state) => state.accountLink);
  const actions = useStore.getState();
  const [url, setUrl] = useState('');
  const [installing, setInstalling] = useState(false);
  const [syncing, setSyncing] = useState(false);
  const [error, setError] = useState('');
  const input = useRef(null);
  useEffect(() => input.current?.focus(), []);
  useEscapeKey(onClose, { first: true });

  const syncShown = (accountSyncActive ?? linkActive(link)) && reordered;

  async function install() {
    const address = url.trim();
    if (!address || installing) return;
    setInstalling(true);
    setError('');
    try {
      await actions.addAddon(address);
      setUrl('');
    } catch (failure) {
      setError(failure?.message || t('addons.manager.installFailed'));
    } finally {
      setInstalling(false);
    }
  }

  async function syncPositions() {
    setSyncing(true);
    setError('');
    try {
      await actions.syncAddonPositions();
    } catch {
      setError(t('addons.manager.syncFailed'));
    } finally {
      setSyncing(false);
    }
  }

  return (
    <div className="modal-backdrop" role="presentation" onMouseDown={onClose}>
      <div className="modal addon-manager" role="dialog" aria-modal="true" aria-labelledby="addon-manager-title"
        onMouseDown={(event) => event.stopPropagation()}>
        <div className="dialog-head">
          <h3 id="addon-manager-title">{t('addons.manager.title', { count: addons.length })}</h3>
          <button type="button" className="dialog-close" onClick={onClose} aria-label={t('addons.manager.close')}>✕</button>
        </div>
        <form className="addon-manager-install" onSubmit={(event) => { event.preventDefault(); install(); }}>
          <input ref={input} type="url" value={url} onChange={(event) => setUrl(event.target.value)}
            placeholder={t('addons.manager.placeholder')} aria-label={t('addons.manager.urlLabel')} disabled={installing} />
          <button type="submit" className="btn-primary" disabled={installing || url.trim() === ''}>
            {installing ? t('addons.manager.installing') : t('addons.manager.install')}
          </button>
        </form>
        {error && <p className="addon-manager-error" role="alert">{error}</p>}
        {addons.length === 0 && <p className="dialog-hint">{t('addons.manager.empty')}</p>}
        <ul className="addon-manager-list">
          {addons.map((addon, index) => {
            const enabled = addon.enabled !== false;
            const name = addon.manifest?.name ?? addon.id;
            return (
              <li key={addon.id} className={enabled ? 'dialog-card addon-manager-item' : 'dialog-card addon-manager-item is-disabled'}>
                <div className="addon-manager-arrows">
                  <button type="button" disabled={index === 0} title={t('addons.manager.moveUp')} aria-label={t('addons.manager.moveUp')}
                    onClick={() => actions.reorderAddons(index, 'up')}>▲</button>
                  <button type="button" disabled={index === addons.length - 1} title={t('addons.manager.moveDown')}
                    aria-label={t('addons.manager.moveDown')} onClick={() => actions.reorderAddons(index, 'down')}>▼</button>
                </div>
                <div className="addon-manager-about">
                  <span className="addon-manager-name">
                    {name}
                    {addon.isDefault && <span className="addon-manager-default">{t('addons.manager.defaultBadge')}</span>}
                  </span>
                  {addon.manifest?.description && <span className="addon-manager-description">{addon.manifest.description}</span>}
                  <span className="addon-manager-url" title={redactText(addon.baseUrl)}>{redactText(addon.baseUrl)}</span>
                </div>
                <div className="addon-manager-actions">
                  <button type="button" className="btn-secondary" onClick={() => actions.toggleAddon(addon.id)}>
                    {enabled ? t('addons.manager.disable') : t('addons.manager.enable')}
                  </button>
                  {!addon.isDefault && (
                    <>
                      <button type="button" className="btn-secondary" title={t('addons.manager.configure')}
                        aria-label={`${t('addons.manager.configure')} ${name}`} onClick={() => openConfigure(addon.baseUrl)}>⚙</button>
                      <button type="button" className="btn-danger" onClick={() => actions.removeAddon(addon.id)}>
                        {t('addons.manager.uninstall')}
                      </button>
                    </>
                  )}
                </div>
              </li>
            );
          })}
        </ul>
        <div className="addon-manager-foot">
          <span className="dialog-hint">{t('addons.manager.hint')}</span>
          {syncShown && (
            <button type="button" className="btn-primary" onClick={syncPositions} disabled={syncing}>
              {syncing ? t('addons.manager.syncing') : t('addons.manager.syncPositions')}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
