import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { QUICK_RECORD_DEFAULT_MINUTES, QUICK_RECORD_MAX_MINUTES, clampMinutes, quickRecordSchedule } from './quickRecord.js';

const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

/**
 * The bar's quick-record button and its dialogs: a conflict check over the
 * next five minutes, then the title, until-stop and length form.
 */
export default function QuickRecord({ channel, programme, disabled, dvr, onStop, onOpenDvr, classic, open, setOpen, now = Date.now }) {
  const { t } = useTranslation('player');
  const [conflict, setConflict] = useState(false);
  const [title, setTitle] = useState('');
  const [untilStop, setUntilStop] = useState(false);
  const [minutes, setMinutes] = useState(QUICK_RECORD_DEFAULT_MINUTES);
  const [stopFirst, setStopFirst] = useState(false);
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState(null);
  const defaultTitle = programme?.title || t('barQuickRecordDefault', { name: channel.name });

  const openForm = (stop) => {
    setConflict(false);
    setStopFirst(stop);
    setTitle('');
    setUntilStop(false);
    setMinutes(QUICK_RECORD_DEFAULT_MINUTES);
    setOpen(true);
  };
  const press = async () => {
    const start = Math.floor(now() / 1000);
    let answer = null;
    try {
      answer = await dvr.detectScheduleConflicts({
        source_id: channel.source_id, channel_id: channel.stream_id, scheduled_start: start, scheduled_end: start + 300,
      });
    } catch {
      answer = null;
    }
    if (answer?.hasConflict) setConflict(true);
    else openForm(false);
  };
  const start = async () => {
    setBusy(true);
    try {
      if (stopFirst) await onStop?.();
      await dvr.scheduleRecording(quickRecordSchedule({ channel, title: title.trim() || defaultTitle, untilStop, minutes, nowMs: now() }));
      setOpen(false);
      if (stopFirst) {
        onOpenDvr?.();
        await sleep(100);
      }
      setNotice({
        title: t('barRecordingScheduled'),
        text: untilStop ? t('barRecordingUntilStop') : t('barRecordingFor', { minutes: clampMinutes(minutes) }),
      });
    } catch (error) {
      setOpen(false);
      setNotice({ title: t('barRecordingFailed'), text: (typeof error === 'string' ? error : error?.message) || t('barRecordingFailedText') });
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <button type="button" className="cb-button cb-dvr" title={classic ? t('barQuickRecord') : undefined} disabled={disabled || busy} onClick={press}>
        {t('barDvr')}
      </button>
      {conflict && (
        <div className="modal-backdrop" role="presentation">
          <div className="modal cb-dialog" role="dialog" aria-modal="true" aria-label={t('barConflictTitle')}>
            <h3>{t('barConflictTitle')}</h3>
            <p>{t('barConflictText')}</p>
            <div className="cb-dialog-actions">
              <button type="button" onClick={() => openForm(true)}>{t('barStopAndRecord')}</button>
              <button type="button" onClick={() => openForm(false)}>{t('barIgnore')}</button>
              <button type="button" onClick={() => setConflict(false)}>{t('barCancel')}</button>
            </div>
          </div>
        </div>
      )}
      {open && (
        <div className="modal-backdrop" role="presentation">
          <div className="modal cb-dialog" role="dialog" aria-modal="true" aria-label={t('barRecordTitle', { name: channel.name })}>
            <h3>{t('barRecordTitle', { name: channel.name })}</h3>
            <label>
              {t('barRecordingTitle')}
              <input
                type="text"
                value={title}
                placeholder={programme?.title || [t('barQuickRecordLower'), channel.name].join(' - ')}
                onChange={(event) => setTitle(event.target.value)}
              />
            </label>
            <label>
              <input type="checkbox" checked={untilStop} onChange={(event) => setUntilStop(event.target.checked)} />
              {t('barRecordUntilStop')}
            </label>
            <label>
              {t('barDurationMinutes')}
              <input
                type="number"
                min={1}
                max={QUICK_RECORD_MAX_MINUTES}
                value={minutes}
                disabled={untilStop}
                onChange={(event) => setMinutes(event.target.value)}
              />
            </label>
            <div className="cb-dialog-actions">
              <button type="button" onClick={() => setOpen(false)}>{t('barCancel')}</button>
              <button type="button" disabled={busy} onClick={start}>{t('barStartRecording')}</button>
            </div>
          </div>
        </div>
      )}
      {notice && (
        <div className="modal-backdrop" role="presentation">
          <div className="modal cb-dialog" role="alertdialog" aria-modal="true" aria-label={notice.title}>
            <h3>{notice.title}</h3>
            <p>{notice.text}</p>
            <div className="cb-dialog-actions">
              <button type="button" onClick={() => setNotice(null)}>{t('barOk')}</button>
            </div>
          </div>
        </div>
      )}
    </>
  );
}
