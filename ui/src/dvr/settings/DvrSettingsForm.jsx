import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { mapBackendError } from '../../i18n/mapBackendError.js';
import { chooseFolder as chooseFolderInShell } from '../../platform/fileDialogs.js';
import { useSettingsStore } from '../../settings/store.js';
import { libraryAccess } from '../../library/access/index.js';
import MessageDialog from '../../kit/MessageDialog.jsx';
import SliderRow from '../../kit/SliderRow.jsx';
import { Choice, Toggle } from '../../kit/controls.jsx';
import { checkExtraArgs, extraArgsWarning, trimArgs } from './ffmpegArgs.js';
import {
  DISK_USAGE, END_PADDING, INITIAL_FORM, START_PADDING, customMinutesSeconds, customMinutesText, endPaddingMax,
  formFromStored, keepDayOptions, keepDaysOf, keepValue, paddingDuration,
} from './formValues.js';
import './dvrSettings.css';

const withoutKey = (object, key) => {
  const { [key]: _dropped, ...rest } = object;
  return rest;
};

function SaveError({ text }) {
  return text ? <p className="theme-error dvr-settings-error" role="alert">{text}</p> : null;
}

function SliderEnds({ low, high }) {
  return <div className="dvr-settings-ends" aria-hidden="true"><span>{low}</span><span>{high}</span></div>;
}

function PathField({ id, label, path, empty, onBrowse, browseLabel }) {
  return (
    <div className="dvr-settings-path">
      <input id={id} type="text" readOnly value={path} placeholder={empty} aria-label={label} />
      <button type="button" className="btn-secondary" onClick={onBrowse}>{browseLabel}</button>
    </div>
  );
}

function ArgsField({ id, label, placeholder, value, warning, onChange, onBlur }) {
  return (
    <div className="theme-field">
      <label className="theme-field-label" htmlFor={id}>{label}</label>
      <input id={id} type="text" spellCheck={false} value={value} placeholder={placeholder}
        onChange={(event) => onChange(event.target.value)} onBlur={onBlur} />
      {warning && <p className="dvr-settings-warning">{warning}</p>}
    </div>
  );
}

/**
 * The DVR's "Settings" tab. Every control stores its row as soon as it
 * changes (the custom end padding by its Save button, the argument fields when
 * they lose focus and are valid). A save that fails puts the stored value back
 * on screen with the reason under the control.
 */
export function DvrSettingsForm({ access = libraryAccess, chooseFolder = chooseFolderInShell }) {
  const { t } = useTranslation(['settings', 'common']);
  const downloadsPath = useSettingsStore((s) => s.downloadsPath);
  const setDownloadsPath = useSettingsStore((s) => s.setDownloadsPath);
  const separateFolders = useSettingsStore((s) => s.separateDownloadFolders);
  const setSeparateFolders = useSettingsStore((s) => s.setSeparateDownloadFolders);
  const [form, setForm] = useState(INITIAL_FORM);
  const [loading, setLoading] = useState(true);
  const [errors, setErrors] = useState({});
  const [dialogError, setDialogError] = useState(null);
  // The values as last stored, to put back when a save fails.
  const stored = useRef(INITIAL_FORM);
  // The latest save of each key; only its outcome may change the screen.
  const latestSave = useRef({});

  useEffect(() => {
    let mounted = true;
    access.getDvrSettingTexts()
      .then((texts) => {
        if (!mounted) return;
        const loaded = formFromStored(texts);
        stored.current = loaded;
        setForm(loaded);
        if (useSettingsStore.getState().separateDownloadFolders !== loaded.separate_download_folders) {
          useSettingsStore.getState().setSeparateDownloadFolders(loaded.separate_download_folders);
        }
      })
      // A failed load leaves the initial values on screen.
      .catch(() => {})
      .finally(() => {
        if (mounted) setLoading(false);
      });
    return () => {
      mounted = false;
    };
  }, [access]);

  const show = (key, value) => setForm((current) => ({
    ...current,
    [key]: value,
    ...(key === 'default_end_padding_sec' ? { customEndMinutes: customMinutesText(value) } : {}),
  }));

  async function save(key, value, onRevert) {
    show(key, value);
    setErrors((current) => withoutKey(current, key));
    const ticket = (latestSave.current[key] ?? 0) + 1;
    latestSave.current[key] = ticket;
    try {
      await access.saveDvrSetting(key, value);
      stored.current = { ...stored.current, [key]: value };
    } catch (error) {
      if (latestSave.current[key] !== ticket) return;
      const previous = stored.current[key];
      show(key, previous);
      onRevert?.(previous);
      const reason = mapBackendError(error) || t('common:unknownErrorOccurred');
      setErrors((current) => ({ ...current, [key]: t('dvr.saveFailed', { reason }) }));
    }
  }

  async function browse(title, failure, onChosen) {
    let path;
    try {
      path = await chooseFolder(title);
    } catch {
      setDialogError(failure);
      return;
    }
    if (path) onChosen(path);
  }

  function leaveArgs(key, place) {
    const text = form[key];
    if (!checkExtraArgs(text, place).ok) return;
    const trimmed = trimArgs(text);
    if (trimmed === stored.current[key]) show(key, trimmed);
    else save(key, trimmed);
  }

  if (loading) return <div className="dvr-settings-loading">{t('common:loading')}</div>;

  const duration = (seconds) => paddingDuration(seconds, t);
  const endMax = endPaddingMax(form.default_end_padding_sec);
  const customSeconds = customMinutesSeconds(form.customEndMinutes);
  const inputWarning = extraArgsWarning(checkExtraArgs(form.extra_input_args, 'input'), t);
  const outputWarning = extraArgsWarning(checkExtraArgs(form.extra_output_args, 'output'), t);
  const keepOptions = [
    ['none', t('dvr.keepIndefinitely')],
    ...keepDayOptions(form.keep_recordings_days).map((days) => [String(days), t('dvr.days', { count: days })]),
  ];

  return (
    <div className="dvr-settings">
      <section className="theme-card dvr-settings-section">
        <h4 id="dvr-storage-title">{t('dvr.storageTitle')}</h4>
        <p className="theme-hint">{t('dvr.storageHint')}</p>
        {!form.storage_path && (
          <p className="dvr-settings-warning">{t('dvr.warningPrefix')}{t('dvr.storageRequired')}</p>
        )}
        <PathField id="dvr-storage-path" label={t('dvr.storageTitle')} path={form.storage_path}
          empty={t('dvr.defaultLocation')} browseLabel={t('common:browse')}
          onBrowse={() => browse(t('dvr.selectStorageDir'), t('dvr.selectStorageDirFailed'),
            (path) => save('storage_path', path))} />
        <SaveError text={errors.storage_path} />
      </section>

      <section className="theme-card dvr-settings-section">
        <h4 id="dvr-downloads-title">{t('dvr.downloadsTitle')}</h4>
        <p className="theme-hint">{t('dvr.downloadsHint')}</p>
        <PathField id="dvr-downloads-path" label={t('dvr.downloadsTitle')} path={downloadsPath ?? ''}
          empty={t('dvr.askEveryTime')} browseLabel={t('common:browse')}
          onBrowse={() => browse(t('dvr.selectDownloadsDir'), t('dvr.selectDownloadsDirFailed'), setDownloadsPath)} />
        <Toggle id="dvr-separate-folders" label={t('dvr.separateFolders')} hint={t('dvr.separateFoldersHint')}
          checked={separateFolders !== false}
          onChange={(on) => {
            setSeparateFolders(on);
            save('separate_download_folders', on, setSeparateFolders);
          }} />
        <SaveError text={errors.separate_download_folders} />
      </section>

      <section className="theme-card dvr-settings-section">
        <h4 id="dvr-padding-title">{t('dvr.paddingTitle')}</h4>
        <p className="theme-hint">{t('dvr.paddingHint')}</p>
        <SliderRow id="dvr-start-padding" label={t('dvr.startPadding')} min={START_PADDING.min}
          max={START_PADDING.max} step={START_PADDING.step} value={form.default_start_padding_sec}
          display={duration(form.default_start_padding_sec)}
          onChange={(value) => save('default_start_padding_sec', Math.round(value))} />
        <SliderEnds low={t('common:none')} high={duration(START_PADDING.max)} />
        <SaveError text={errors.default_start_padding_sec} />
        <SliderRow id="dvr-end-padding" label={t('dvr.endPadding')} min={END_PADDING.min} max={endMax}
          step={END_PADDING.step} value={form.default_end_padding_sec} display={duration(form.default_end_padding_sec)}
          onChange={(value) => save('default_end_padding_sec', Math.round(value))} />
        <SliderEnds low={t('common:none')} high={duration(endMax)} />
        <div className="theme-field">
          <label className="theme-field-label" htmlFor="dvr-custom-end">{t('dvr.customEndPadding')}</label>
          <div className="dvr-settings-custom">
            <input id="dvr-custom-end" type="number" min={0} value={form.customEndMinutes}
              placeholder={t('dvr.customEndPlaceholder')}
              onChange={(event) => { const { value } = event.target; setForm((current) => ({ ...current, customEndMinutes: value })); }} />
            <button type="button" className="btn-secondary" disabled={customSeconds === null}
              onClick={() => save('default_end_padding_sec', customSeconds)}>{t('common:save')}</button>
          </div>
        </div>
        <SaveError text={errors.default_end_padding_sec} />
      </section>

      <section className="theme-card dvr-settings-section">
        <h4 id="dvr-management-title">{t('dvr.managementTitle')}</h4>
        <p className="theme-hint">{t('dvr.managementHint')}</p>
        <Toggle id="dvr-auto-cleanup" label={t('dvr.autoCleanup')} hint={t('dvr.autoCleanupHint')}
          checked={form.auto_cleanup_enabled} onChange={(on) => save('auto_cleanup_enabled', on)} />
        <SaveError text={errors.auto_cleanup_enabled} />
        {form.auto_cleanup_enabled && (
          <>
            <SliderRow id="dvr-max-disk" label={t('dvr.maxDiskUsage')} hint={t('dvr.maxDiskUsageHint')}
              min={DISK_USAGE.min} max={DISK_USAGE.max} step={DISK_USAGE.step} value={form.max_disk_usage_percent}
              display={t('dvr.percent', { value: form.max_disk_usage_percent })}
              onChange={(value) => save('max_disk_usage_percent', Math.round(value))} />
            <SaveError text={errors.max_disk_usage_percent} />
            <Choice id="dvr-keep-days" label={t('dvr.keepRecordings')} value={keepValue(form.keep_recordings_days)}
              options={keepOptions} onChange={(value) => save('keep_recordings_days', keepDaysOf(value))} />
            <SaveError text={errors.keep_recordings_days} />
          </>
        )}
      </section>

      <section className="theme-card dvr-settings-section">
        <h4 id="dvr-convert-title">{t('dvr.convertTitle')}</h4>
        <p className="theme-hint">{t('dvr.convertHint')}</p>
        <select aria-labelledby="dvr-convert-title" value={form.auto_convert_format}
          onChange={(event) => save('auto_convert_format', event.target.value)}>
          <option value="none">{t('dvr.convertNone')}</option>
          <option value="mp4">{t('dvr.convertMp4')}</option>
          <option value="mkv">{t('dvr.convertMkv')}</option>
        </select>
        <SaveError text={errors.auto_convert_format} />
      </section>

      <section className="theme-card dvr-settings-section">
        <h4 id="dvr-compatibility-title">{t('dvr.compatibilityTitle')}</h4>
        <p className="theme-hint">{t('dvr.compatibilityHint')}</p>
        <Toggle id="dvr-permissive-hls" label={t('dvr.permissiveHls')} hint={t('dvr.permissiveHlsHint')}
          checked={form.allow_permissive_hls_extensions}
          onChange={(on) => save('allow_permissive_hls_extensions', on)} />
        <SaveError text={errors.allow_permissive_hls_extensions} />
        <Choice id="dvr-reconnect" label={t('dvr.reconnect')} value={form.reconnect_strategy}
          options={[
            ['auto', t('dvr.reconnectAuto')], ['aggressive', t('dvr.reconnectAggressive')], ['off', t('dvr.reconnectOff')],
          ]}
          onChange={(value) => save('reconnect_strategy', value)} />
        <p className="theme-hint">{t('dvr.reconnectHint')}</p>
        <SaveError text={errors.reconnect_strategy} />
        <h5 className="dvr-settings-subtitle">{t('dvr.advancedArgs')}</h5>
        <p className="theme-hint">{t('dvr.advancedArgsHint')}</p>
        <ArgsField id="dvr-input-args" label={t('dvr.inputArgs')} placeholder={t('dvr.inputArgsPlaceholder')}
          value={form.extra_input_args} warning={inputWarning && `${t('dvr.warningPrefix')}${inputWarning}`}
          onChange={(text) => setForm((current) => ({ ...current, extra_input_args: text }))}
          onBlur={() => leaveArgs('extra_input_args', 'input')} />
        <SaveError text={errors.extra_input_args} />
        <ArgsField id="dvr-output-args" label={t('dvr.outputArgs')} placeholder={t('dvr.outputArgsPlaceholder')}
          value={form.extra_output_args} warning={outputWarning && `${t('dvr.warningPrefix')}${outputWarning}`}
          onChange={(text) => setForm((current) => ({ ...current, extra_output_args: text }))}
          onBlur={() => leaveArgs('extra_output_args', 'output')} />
        <SaveError text={errors.extra_output_args} />
      </section>

      {dialogError && createPortal(
        <MessageDialog title={t('common:error')} message={dialogError} buttonLabel={t('dvr.ok')} tone="error"
          onClose={() => setDialogError(null)} />,
        document.body,
      )}
    </div>
  );
}
