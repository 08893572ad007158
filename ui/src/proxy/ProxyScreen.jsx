import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from '../shell/core.js';
import { relaunch as relaunchProgram } from '../shell/process.js';
import { mapBackendError } from '../i18n/mapBackendError.js';
import ConfirmDialog from '../kit/ConfirmDialog.jsx';
import { Toggle } from '../kit/controls.jsx';
import NameDialog from '../kit/NameDialog.jsx';
import { useFlash } from '../kit/useFlash.js';
import {
  addProfile, differsFromProfile, initialProfileId, proxyWrite, removeProfile, trimmedFields, updateProfile,
} from './proxyProfiles.js';
import { SETTINGS_COMMANDS } from '../settings/commands.js';

const NOTICE_MS = 3000;

const twoParagraphs = (first, second) => (
  <>
    {first}
    <br />
    <br />
    {second}
  </>
);

function ConnectionTest({ appliedEnabled, unsaved }) {
  const { t } = useTranslation('settings');
  const [running, setRunning] = useState(false);
  const [result, setResult] = useState(null);
  const run = async () => {
    setRunning(true);
    setResult(null);
    try {
      setResult({ ip: String(await invoke(SETTINGS_COMMANDS.testProxyConnection)) });
    } catch (error) {
      const text = typeof error === 'string' ? error : error?.message;
      setResult({ error: text ? mapBackendError(text) : t('proxyTab.unknownError') });
    } finally {
      setRunning(false);
    }
  };
  return (
    <section className="theme-card">
      <h4>{t('proxyTab.diagnostics')}</h4>
      {unsaved && <p className="source-warning">{t('proxyTab.unsavedWarning')}</p>}
      {!appliedEnabled && <p className="theme-hint">{t('proxyTab.enableToTest')}</p>}
      <button type="button" className="btn-secondary proxy-test-button" disabled={!appliedEnabled || running} onClick={run}>
        {running ? t('proxyTab.testing') : t('proxyTab.runTest')}
      </button>
      {result?.ip !== undefined && (
        <div className="settings-result is-success" role="status" data-testid="proxy-test-result">
          <strong>{t('proxyTab.testSuccess')}</strong>
          <span>{t('proxyTab.egressIp')}</span>
          <code>{result.ip}</code>
          <p>{t('proxyTab.testSuccessText')}</p>
        </div>
      )}
      {result?.error !== undefined && (
        <div className="settings-result is-error" role="alert" data-testid="proxy-test-result">
          <strong>{t('proxyTab.testFailed')}</strong>
          <span>{t('proxyTab.errorDetail')}</span>
          <code>{result.error}</code>
        </div>
      )}
    </section>
  );
}

/**
 * The SOCKS5 proxy: local copies of the fields and profiles; nothing reaches the
 * native side until "Save & Apply", which ends in a restart. `stored` holds the
 * values read when the panel opened.
 */
export default function ProxyScreen({ stored, onChange, relaunch = relaunchProgram }) {
  const { t } = useTranslation('settings');
  const [appliedEnabled, setAppliedEnabled] = useState(stored.socks5ProxyEnabled === true);
  const [enabled, setEnabled] = useState(stored.socks5ProxyEnabled === true);
  const [fields, setFields] = useState({
    server: stored.socks5ProxyServer, username: stored.socks5ProxyUsername, password: stored.socks5ProxyPassword,
  });
  const [applied] = useState(() => trimmedFields(fields));
  const [profiles, setProfiles] = useState(stored.socks5ProxyProfiles);
  const [chosenId, setChosenId] = useState(() => initialProfileId(
    stored.socks5ProxyProfiles, stored.socks5ProxyActiveProfileId, stored.socks5ProxyServer, stored.socks5ProxyUsername,
  ));
  const [dialog, setDialog] = useState(null);
  const [applyState, setApplyState] = useState('idle');
  const [notice, flashNotice] = useFlash();
  const chosen = profiles.find((profile) => profile.id === chosenId) ?? null;

  const write = (partial) => Promise.resolve().then(() => window.storage.updateSettings(partial));
  const setField = (name, value) => {
    setFields((current) => ({ ...current, [name]: value }));
    setApplyState('idle');
    const key = { server: 'socks5ProxyServer', username: 'socks5ProxyUsername', password: 'socks5ProxyPassword' }[name];
    onChange(key, value);
  };
  const choose = (id) => {
    const profile = profiles.find((entry) => entry.id === id);
    setChosenId(profile ? id : null);
    if (profile) {
      setFields({ server: profile.server, username: profile.username, password: profile.password ?? '' });
      setApplyState('idle');
    }
  };
  const saveNew = async (name) => {
    setDialog(null);
    const next = addProfile(profiles, name, fields);
    setProfiles(next.profiles);
    setChosenId(next.id);
    onChange('socks5ProxyProfiles', next.profiles);
    await write({ socks5ProxyProfiles: next.profiles, socks5ProxyActiveProfileId: next.id }).catch(() => {});
    flashNotice(t('proxyTab.profileSaved'), NOTICE_MS);
  };
  const saveChanges = async () => {
    const next = updateProfile(profiles, chosenId, fields);
    setProfiles(next);
    onChange('socks5ProxyProfiles', next);
    await write({ socks5ProxyProfiles: next }).catch(() => {});
    flashNotice(t('proxyTab.profileUpdated'), NOTICE_MS);
  };
  const deleteChosen = async () => {
    setDialog(null);
    const next = removeProfile(profiles, chosenId);
    setProfiles(next);
    setChosenId(null);
    onChange('socks5ProxyProfiles', next);
    await write({ socks5ProxyProfiles: next, socks5ProxyActiveProfileId: null }).catch(() => {});
    flashNotice(t('proxyTab.profileDeleted'), NOTICE_MS);
  };
  const apply = async () => {
    setDialog(null);
    setApplyState('relaunching');
    try {
      const answer = await write(proxyWrite({ enabled, fields, profiles, activeId: chosenId }));
      if (answer && answer.success === false) throw new Error(answer.error);
      await invoke(SETTINGS_COMMANDS.updateProxySettings);
      setAppliedEnabled(enabled);
      setApplyState('applied');
    } catch {
      setApplyState('failed');
      return;
    }
    await Promise.resolve().then(relaunch).catch(() => {});
  };
  const disable = async () => {
    setDialog(null);
    try {
      const answer = await write({ socks5ProxyEnabled: false, socks5ProxyProfiles: profiles, socks5ProxyActiveProfileId: chosenId ?? null });
      if (answer && answer.success === false) throw new Error(answer.error);
      await invoke(SETTINGS_COMMANDS.updateProxySettings);
      setAppliedEnabled(false);
    } catch {
      setEnabled(true);
      return;
    }
    await Promise.resolve().then(relaunch).catch(() => {});
  };
  const toggle = (on) => {
    if (!on && appliedEnabled) {
      setDialog('disable');
      return;
    }
    setEnabled(on);
    setApplyState('idle');
  };

  const typed = trimmedFields(fields);
  const unsaved = enabled !== appliedEnabled || typed.server !== applied.server || typed.username !== applied.username
    || typed.password !== applied.password;
  const applyLabel = {
    idle: t('proxyTab.saveApply'), relaunching: t('proxyTab.relaunching'), applied: t('proxyTab.applied'), failed: t('proxyTab.failedApply'),
  }[applyState];

  return (
    <div className="proxy-screen">
      <section className="settings-status-card">
        <div>
          <h4>{t('proxyTab.systemStatus')}</h4>
          <p>{appliedEnabled ? t('proxyTab.statusEnabled') : t('proxyTab.statusDisabled')}</p>
          {appliedEnabled && applied.server && <p className="theme-hint">{t('proxyTab.statusServer', { server: applied.server })}</p>}
        </div>
        <span className={`settings-status-dot${appliedEnabled ? ' is-on' : ''}`}>{appliedEnabled ? t('panel.active') : t('panel.inactive')}</span>
      </section>
      <section className="theme-card">
        <h4>{t('proxyTab.configuration')}</h4>
        <p className="theme-hint">{t('proxyTab.configurationDescription')}</p>
        <Toggle id="proxy-enabled" label={t('proxyTab.enable')} checked={enabled} onChange={toggle} />
        <fieldset className="settings-fieldset" disabled={!enabled}>
          <div className="theme-field">
            <label className="theme-field-label" htmlFor="proxy-profile">{t('proxyTab.savedProxies')}</label>
            <div className="theme-row">
              <select id="proxy-profile" value={chosenId ?? ''} onChange={(event) => choose(event.target.value)}>
                <option value="">{profiles.length === 0 ? t('proxyTab.noSaved') : t('proxyTab.custom')}</option>
                {profiles.map((profile) => <option key={profile.id} value={profile.id}>{`${profile.name} (${profile.server})`}</option>)}
              </select>
              <button type="button" className="btn-secondary" disabled={!typed.server} onClick={() => setDialog('name')}>{`+ ${t('proxyTab.saveAsNew')}`}</button>
              {chosen && (
                <>
                  <button type="button" className="btn-secondary" disabled={!differsFromProfile(chosen, fields)} onClick={saveChanges}>{t('proxyTab.updateProfile')}</button>
                  <button type="button" className="btn-secondary btn-danger" onClick={() => setDialog('delete')}>{t('proxyTab.delete')}</button>
                </>
              )}
            </div>
            {notice && <p className="theme-success" role="status">{notice}</p>}
          </div>
          <div className="theme-field">
            <label className="theme-field-label" htmlFor="proxy-server">{t('proxyTab.server')}</label>
            <input id="proxy-server" className="settings-text-input" type="text" placeholder={t('proxyTab.serverPlaceholder')} value={fields.server} onChange={(event) => setField('server', event.target.value)} />
            <small className="theme-hint">{t('proxyTab.serverHint')}</small>
          </div>
          <div className="theme-row">
            <div className="theme-field">
              <label className="theme-field-label" htmlFor="proxy-username">{t('proxyTab.username')}</label>
              <input id="proxy-username" className="settings-text-input" type="text" autoComplete="off" value={fields.username} onChange={(event) => setField('username', event.target.value)} />
            </div>
            <div className="theme-field">
              <label className="theme-field-label" htmlFor="proxy-password">{t('proxyTab.password')}</label>
              <input id="proxy-password" className="settings-text-input" type="password" autoComplete="off" value={fields.password} onChange={(event) => setField('password', event.target.value)} />
            </div>
          </div>
        </fieldset>
        <button type="button" className={`btn-primary${applyState === 'failed' ? ' is-failed' : ''}`} disabled={applyState === 'relaunching'} onClick={() => setDialog('apply')}>{applyLabel}</button>
      </section>
      <ConnectionTest appliedEnabled={appliedEnabled} unsaved={unsaved} />
      <section className="theme-card">
        <h4>{t('proxyTab.faqTitle')}</h4>
        <p className="settings-faq-question">{t('proxyTab.faqQ1')}</p>
        <p className="theme-hint">{t('proxyTab.faqA1')}</p>
        <p className="settings-faq-question">{t('proxyTab.faqQ2')}</p>
        <p className="theme-hint">{t('proxyTab.faqA2')}</p>
        <p className="theme-hint">{t('proxyTab.faqNote')}</p>
      </section>
      {dialog === 'name' && (
        <NameDialog
          title={t('proxyTab.saveProfileTitle')}
          message={t('proxyTab.saveProfileMessage')}
          initial={chosen ? t('proxyTab.copyName', { name: chosen.name }) : ''}
          saveLabel={t('proxyTab.save')}
          cancelLabel={t('proxyTab.cancel')}
          onSave={saveNew}
          onCancel={() => setDialog(null)}
        />
      )}
      {dialog === 'delete' && (
        <ConfirmDialog
          title={t('proxyTab.deleteTitle')}
          message={t('proxyTab.deleteMessage', { name: chosen?.name ?? '' })}
          confirmLabel={t('proxyTab.delete')}
          cancelLabel={t('proxyTab.cancel')}
          onConfirm={deleteChosen}
          onCancel={() => setDialog(null)}
        />
      )}
      {dialog === 'apply' && (
        <ConfirmDialog
          title={t('proxyTab.restartTitle')}
          message={twoParagraphs(t('proxyTab.restartMessage'), t('proxyTab.restartQuestion'))}
          confirmLabel={t('proxyTab.restartConfirm')}
          cancelLabel={t('proxyTab.cancel')}
          onConfirm={apply}
          onCancel={() => setDialog(null)}
        />
      )}
      {dialog === 'disable' && (
        <ConfirmDialog
          title={t('proxyTab.disableTitle')}
          message={twoParagraphs(t('proxyTab.disableMessage'), t('proxyTab.disableQuestion'))}
          confirmLabel={t('proxyTab.disableConfirm')}
          cancelLabel={t('proxyTab.cancel')}
          onConfirm={disable}
          onCancel={() => setDialog(null)}
        />
      )}
    </div>
  );
}
