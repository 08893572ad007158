import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import ConfirmDialog from '../kit/ConfirmDialog.jsx';
import { Toggle as CheckField } from '../kit/controls.jsx';
import { PlainWarning, TextField, TextList } from './fields.jsx';
import { splitPastedXtreamUrl } from './pastedAccount.js';
import {
  IMPORTED_PREFIX, USER_AGENT_PRESETS, emptyForm, formFromSource, providerEpgUrl, swapWithBackup,
} from './sourceForm.js';
import { previewPlaylistFile } from './actions.js';
import { redactText } from '../text/redact.js';

const TYPES = [['m3u', 'typeM3u'], ['xtream', 'typeXtream'], ['stalker', 'typeStalker']];
const AUTO_LOAD_HINTS = { xtream: 'autoLoadHintXtream', stalker: 'autoLoadHintStalker', m3u: 'autoLoadHintM3u' };
const TEST_MARKS = { testing: '...', ok: '✓', failed: '✕' };

const fileTitle = (fileName) => String(fileName ?? '').replace(/\.(m3u8?|txt)$/i, '');
const numberOrZero = (text) => (text.trim() === '' ? 0 : Number(text));

/**
 * The add/edit form of one source. `plainStorage` tells that passwords
 * would be written without encryption; `onSave(form, imported)` answers
 * null or the error {text, field} (field "url": shown at the URL field).
 * `draft` is what an earlier editor of this form reported to `onDraft`
 * (everything typed, added or not), so leaving the tab loses nothing.
 */
export default function SourceEditor({ source, meta, plainStorage, onSave, onCancel, onBulk, testBackupUrl, draft = null, onDraft }) {
  const { t } = useTranslation('settings');
  const [form, setForm] = useState(() => draft?.form ?? (source ? formFromSource(source) : emptyForm()));
  const [imported, setImported] = useState(() => draft?.imported ?? null);
  const [showPassword, setShowPassword] = useState(false);
  const [catchupOpen, setCatchupOpen] = useState(() => draft?.catchupOpen ?? Boolean(source?.xtream_catchup?.url));
  const [backupAccount, setBackupAccount] = useState(() => draft?.backupAccount ?? { username: '', password: '' });
  const [backupUrlText, setBackupUrlText] = useState(() => draft?.backupUrlText ?? '');
  const [pendingEpgUrl, setPendingEpgUrl] = useState(() => draft?.pendingEpgUrl ?? '');
  const [pendingMac, setPendingMac] = useState(() => draft?.pendingMac ?? '');
  const [tests, setTests] = useState([]);
  const [askDeleteBackup, setAskDeleteBackup] = useState(null);
  const [error, setError] = useState(null);
  const [saving, setSaving] = useState(false);
  const errorRef = useRef(null);

  useEffect(() => {
    onDraft?.({ form, imported, catchupOpen, backupAccount, backupUrlText, pendingEpgUrl, pendingMac });
  }, [onDraft, form, imported, catchupOpen, backupAccount, backupUrlText, pendingEpgUrl, pendingMac]);
  // The save button is at the bottom of a long form: the answer is brought to the user.
  useEffect(() => {
    if (error) errorRef.current?.scrollIntoView?.({ block: 'center', behavior: 'smooth' });
  }, [error]);

  const set = (fields) => setForm((current) => ({ ...current, ...fields }));
  const fromFile = imported !== null || form.url.startsWith(IMPORTED_PREFIX);
  const isXtream = form.type === 'xtream';
  const isStalker = form.type === 'stalker';
  const guideUrl = providerEpgUrl(form, meta);
  const presetValues = USER_AGENT_PRESETS.map(([value]) => value);

  const pasteHost = (event) => {
    if (!isXtream) return;
    const split = splitPastedXtreamUrl(event.clipboardData?.getData('text') ?? '');
    if (!split) return;
    event.preventDefault();
    set(split);
  };

  const importFile = async () => {
    const answer = await window.storage?.importM3UFile?.();
    const file = answer?.data;
    if (!file || answer?.canceled) return;
    const preview = previewPlaylistFile(file.content);
    setImported({ ...file, ...preview });
    set({ name: fileTitle(file.fileName), autoLoadEpg: Boolean(preview.epgUrl), epgUrl: preview.epgUrl });
  };

  const removeBackup = () => {
    const { kind, index } = askDeleteBackup;
    if (kind === 'mac') set({ backupMacs: form.backupMacs.filter((_, i) => i !== index) });
    else set({ backupCredentials: form.backupCredentials.filter((_, i) => i !== index) });
    setAskDeleteBackup(null);
  };

  const addBackupUrls = () => {
    const lines = backupUrlText.split(/\r?\n/).map((line) => line.trim()).filter(Boolean);
    if (lines.length === 0) return;
    set({ backupUrls: [...form.backupUrls, ...lines] });
    setBackupUrlText('');
  };

  const runTest = async (index) => {
    setTests((current) => Object.assign([...current], { [index]: 'testing' }));
    const ok = await testBackupUrl(form, form.backupUrls[index]);
    setTests((current) => Object.assign([...current], { [index]: ok ? 'ok' : 'failed' }));
  };

  const removeBackupUrl = (index) => {
    set({ backupUrls: form.backupUrls.filter((_, i) => i !== index) });
    setTests((current) => current.filter((_, i) => i !== index));
  };

  const save = async () => {
    // A guide URL typed but not added is meant to be saved.
    const typed = pendingEpgUrl.trim();
    let saved = form;
    if (typed) {
      saved = form.additionalEpgUrls.includes(typed) ? form : { ...form, additionalEpgUrls: [...form.additionalEpgUrls, typed] };
      setForm(saved);
      setPendingEpgUrl('');
    }
    setSaving(true);
    const problem = await onSave(saved, imported);
    setSaving(false);
    setError(problem);
  };
  const errorAtUrl = error?.field === 'url' && !fromFile;
  const errorLine = error && <p className="source-error" role="alert" ref={errorRef}>{error.text}</p>;

  return (
    <div className="source-editor" role="form" aria-label={t(source ? 'sources.editTitle' : 'sources.addTitle')}>
      <h3>{t(source ? 'sources.editTitle' : 'sources.addTitle')}</h3>
      {!errorAtUrl && errorLine}

      {!fromFile && (
        <div className="pill-tabs source-types" role="group">
          {TYPES.map(([type, key]) => (
            <button key={type} type="button" data-type={type} className={`pill-tab${form.type === type ? ' active' : ''}`} onClick={() => set({ type })}>
              {t(`sources.${key}`)}
            </button>
          ))}
        </div>
      )}

      <TextField id="source-name" label={t('sources.name')} value={form.name} placeholder={t('sources.namePlaceholder')} onChange={(name) => set({ name })} />

      {fromFile ? (
        <div className="source-imported">
          <span>{t('sources.importedFile', { name: imported?.fileName ?? form.url.slice(IMPORTED_PREFIX.length) })}</span>
          {imported && (
            <span className="source-chips">
              <span className="source-chip">{t('sources.channelsCount', { count: imported.channelCount })}</span>
              <span className="source-chip">{t('sources.categoriesCount', { count: imported.categoryCount })}</span>
              {imported.epgUrl && <span className="source-chip accent">{t('sources.epgDetected')}</span>}
            </span>
          )}
          {imported && (
            <button type="button" className="btn-secondary source-small-btn" onClick={() => { setImported(null); set({ url: '' }); }}>
              {t('sources.useUrlInstead')}
            </button>
          )}
        </div>
      ) : (
        <TextField
          id="source-url"
          label={t(form.type === 'm3u' ? 'sources.playlistUrl' : 'sources.hostUrl')}
          value={form.url}
          placeholder={form.type === 'm3u' ? 'http://provider.example.com/playlist.m3u' : 'http://provider.example.com:8080'}
          onPaste={pasteHost}
          onChange={(url) => set({ url })}
          after={errorAtUrl && errorLine}
        >
          {form.type === 'm3u' && !source && (
            <button type="button" className="btn-secondary source-small-btn" onClick={importFile}>{t('sources.importFromFile')}</button>
          )}
        </TextField>
      )}

      {isXtream && (
        <>
          <div className="source-pair">
            <TextField id="source-username" label={t('sources.username')} value={form.username} onChange={(username) => set({ username })} />
            <TextField id="source-password" label={t('sources.password')} type={showPassword ? 'text' : 'password'} value={form.password} onChange={(password) => set({ password })}>
              <button type="button" className="btn-secondary source-small-btn" onClick={() => setShowPassword((on) => !on)}>
                {t(showPassword ? 'sources.hide' : 'sources.show')}
              </button>
            </TextField>
          </div>
          <PlainWarning show={plainStorage} text={t('sources.plainPasswordWarning')} />
          <fieldset className="source-group">
            <legend>{t('sources.backupCredentials')}</legend>
            {form.backupCredentials.map((credential, index) => (
              <div key={`${credential.username}-${index}`} className="source-list-entry">
                <span className="source-list-text">{credential.username}</span>
                <button type="button" className="btn-secondary source-small-btn" onClick={() => setForm((current) => swapWithBackup(current, index))}>{t('sources.swap')}</button>
                <button type="button" className="btn-secondary source-small-btn" onClick={() => setAskDeleteBackup({ kind: 'account', index })}>{t('sources.remove')}</button>
              </div>
            ))}
            <div className="source-field-row">
              <input type="text" aria-label={t('sources.backupUsername')} placeholder={t('sources.username')} value={backupAccount.username} onChange={(event) => setBackupAccount((c) => ({ ...c, username: event.target.value }))} />
              <input type="password" aria-label={t('sources.backupPassword')} placeholder={t('sources.password')} value={backupAccount.password} onChange={(event) => setBackupAccount((c) => ({ ...c, password: event.target.value }))} />
              <button
                type="button"
                className="btn-secondary source-small-btn"
                onClick={() => {
                  if (!backupAccount.username.trim()) return;
                  set({ backupCredentials: [...form.backupCredentials, { username: backupAccount.username.trim(), password: backupAccount.password }] });
                  setBackupAccount({ username: '', password: '' });
                }}
              >
                {t('sources.add')}
              </button>
            </div>
            <PlainWarning show={plainStorage && form.backupCredentials.length > 0} text={t('sources.plainPasswordWarning')} />
          </fieldset>
        </>
      )}

      {isStalker && (
        <>
          <TextField id="source-mac" label={t('sources.macAddress')} value={form.mac} placeholder="00:1A:79:XX:XX:XX" onChange={(mac) => set({ mac })} />
          <fieldset className="source-group">
            <legend>{t('sources.backupMacs')}</legend>
            {form.backupMacs.map((mac, index) => (
              <div key={`${mac}-${index}`} className="source-list-entry">
                <span className="source-list-text">{mac}</span>
                <button type="button" className="btn-secondary source-small-btn" onClick={() => setForm((current) => swapWithBackup(current, index))}>{t('sources.swap')}</button>
                <button type="button" className="btn-secondary source-small-btn" onClick={() => setAskDeleteBackup({ kind: 'mac', index })}>{t('sources.remove')}</button>
              </div>
            ))}
            <TextList idPrefix="source-backup-mac" items={[]} placeholder={t('sources.backupMacPlaceholder')} addLabel={t('sources.add')} removeLabel={t('sources.remove')} pending={pendingMac} onPending={setPendingMac} onChange={(added) => set({ backupMacs: [...form.backupMacs, ...added] })} />
          </fieldset>
          {!source && (
            <button type="button" className="btn-secondary" onClick={onBulk}>{t('sources.bulkAdd')}</button>
          )}
        </>
      )}

      {form.type === 'm3u' && (
        <fieldset className="source-group">
          <legend>
            <button type="button" className="source-collapse" aria-expanded={catchupOpen} onClick={() => setCatchupOpen((open) => !open)}>
              {catchupOpen ? '▾' : '▸'} {t('sources.catchupGroup')}
            </button>
          </legend>
          {catchupOpen && (
            <>
              <TextField id="source-catchup-url" label={t('sources.catchupUrl')} value={form.xtreamCatchupUrl} onChange={(xtreamCatchupUrl) => set({ xtreamCatchupUrl })} />
              <div className="source-pair">
                <TextField id="source-catchup-username" label={t('sources.catchupUsername')} value={form.xtreamCatchupUsername} onChange={(xtreamCatchupUsername) => set({ xtreamCatchupUsername })} />
                <TextField id="source-catchup-password" label={t('sources.catchupPassword')} type="password" value={form.xtreamCatchupPassword} onChange={(xtreamCatchupPassword) => set({ xtreamCatchupPassword })} />
              </div>
              <PlainWarning show={plainStorage} text={t('sources.plainPasswordWarning')} />
            </>
          )}
        </fieldset>
      )}

      <fieldset className="source-group">
        <legend>{t('sources.guideGroup')}</legend>
        <CheckField id="source-auto-epg" label={t('sources.autoLoadEpg')} hint={t(`sources.${AUTO_LOAD_HINTS[form.type]}`)} checked={form.autoLoadEpg} onChange={(autoLoadEpg) => set({ autoLoadEpg })} />
        {isStalker && (
          <CheckField id="source-short-epg" label={t('sources.disableShortEpg')} checked={form.disableShortEpg} onChange={(disableShortEpg) => set({ disableShortEpg })} />
        )}
        {!form.autoLoadEpg && (
          <TextField id="source-epg-url" label={t('sources.epgUrlOptional')} value={form.epgUrl} onChange={(epgUrl) => set({ epgUrl })} />
        )}
        {guideUrl && (
          <TextField id="source-provider-epg" label={t('sources.providerEpgUrl')} value={redactText(guideUrl)} readOnly>
            <button type="button" className="btn-secondary source-small-btn" onClick={() => navigator.clipboard?.writeText(guideUrl).catch(() => {})}>{t('sources.copyUrl')}</button>
          </TextField>
        )}
        <div className="source-field">
          <span className="source-label">{t('sources.additionalEpgUrls')}</span>
          <TextList idPrefix="source-additional-epg" items={form.additionalEpgUrls} placeholder="http://guide.example.com/epg.xml" addLabel={t('sources.add')} removeLabel={t('sources.remove')} pending={pendingEpgUrl} onPending={setPendingEpgUrl} onChange={(additionalEpgUrls) => set({ additionalEpgUrls })} />
        </div>
      </fieldset>

      <fieldset className="source-group">
        <legend>{t('sources.backupUrls')}</legend>
        {form.backupUrls.map((url, index) => (
          <div key={`${url}-${index}`} className="source-list-entry">
            <span className="source-list-text">{url}</span>
            <button type="button" className="btn-secondary source-small-btn" onClick={() => runTest(index)}>
              {t('sources.testUrl')} {TEST_MARKS[tests[index]] ?? ''}
            </button>
            <button type="button" className="btn-secondary source-small-btn" onClick={() => removeBackupUrl(index)}>{t('sources.remove')}</button>
          </div>
        ))}
        <textarea rows={2} aria-label={t('sources.backupUrls')} placeholder={t('sources.backupUrlsPlaceholder')} value={backupUrlText} onChange={(event) => setBackupUrlText(event.target.value)} />
        <button type="button" className="btn-secondary source-small-btn" onClick={addBackupUrls}>{t('sources.addBackupUrls')}</button>
      </fieldset>

      <fieldset className="source-group source-options">
        <CheckField id="source-live-only" label={t('sources.liveTvOnly')} checked={form.liveTvOnly} onChange={(liveTvOnly) => set({ liveTvOnly })} />
        <CheckField id="source-vod-only" label={t('sources.vodOnly')} checked={form.vodOnly} onChange={(vodOnly) => set({ vodOnly })} />
        <CheckField id="source-advanced-epg" label={t('sources.advancedEpgMatching')} checked={form.advancedEpgMatching} onChange={(advancedEpgMatching) => set({ advancedEpgMatching })} />
        <div className="source-pair">
          <div className="source-field">
            <label htmlFor="source-timeshift">{t('sources.epgTimeOffset')}</label>
            <input id="source-timeshift" type="number" min={-12} max={12} step={1} value={form.epgTimeshiftHours || ''} placeholder="0"
              onChange={(event) => set({ epgTimeshiftHours: Math.max(-12, Math.min(12, Math.trunc(numberOrZero(event.target.value)) || 0)) })} />
          </div>
          <div className="source-field">
            <label htmlFor="source-refresh">{t('sources.customRefresh')}</label>
            <input id="source-refresh" type="number" min={0} step={0.5} value={form.customRefreshInterval || ''} placeholder={t('sources.useGlobalSetting')}
              onChange={(event) => set({ customRefreshInterval: Math.max(0, numberOrZero(event.target.value) || 0) })} />
          </div>
          {isXtream && !form.liveTvOnly && (
            <div className="source-field">
              <label htmlFor="source-vod-refresh">{t('sources.customVodRefresh')}</label>
              <input id="source-vod-refresh" type="number" min={0} step={0.5} value={form.customVodRefreshInterval || ''} placeholder={t('sources.useGlobalSetting')}
                onChange={(event) => set({ customVodRefreshInterval: Math.max(0, numberOrZero(event.target.value) || 0) })} />
            </div>
          )}
        </div>
        <div className="source-field">
          <label htmlFor="source-ua">{t('sources.userAgent')}</label>
          <div className="source-field-row">
            <select id="source-ua" value={presetValues.includes(form.userAgent) ? form.userAgent : ''} onChange={(event) => set({ userAgent: event.target.value })}>
              <option value="">{t('sources.userAgentCustom')}</option>
              {USER_AGENT_PRESETS.map(([value, key]) => <option key={value} value={value}>{t(`sources.${key}`)}</option>)}
            </select>
            <input type="text" aria-label={t('sources.userAgentCustom')} value={form.userAgent} placeholder="VLC/3.0.18 LibVLC/3.0.18" onChange={(event) => set({ userAgent: event.target.value })} />
          </div>
        </div>
      </fieldset>

      <div className="source-editor-buttons">
        <button type="button" className="btn-secondary" onClick={onCancel}>{t('sources.cancel')}</button>
        <button type="button" className="btn-primary source-save" disabled={saving} onClick={save}>{t('sources.save')}</button>
      </div>

      {askDeleteBackup && (
        <ConfirmDialog
          title={t('sources.deleteBackupTitle')}
          message={t('sources.deleteBackupMessage')}
          confirmLabel={t('sources.remove')}
          cancelLabel={t('sources.cancel')}
          onConfirm={removeBackup}
          onCancel={() => setAskDeleteBackup(null)}
        />
      )}
    </div>
  );
}
