import { useEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import ContextMenu, { MenuItem, MenuSeparator } from '../../kit/ContextMenu.jsx';
import ConfirmDialog from '../../kit/ConfirmDialog.jsx';
import MessageDialog from '../../kit/MessageDialog.jsx';
import { db } from '../../library/index.js';
import { libraryAccess } from '../../library/access/index.js';
import { invoke } from '../../shell/index.js';
import { resolvePlayUrl } from '../../sources/index.js';
import { useSettingsStore } from '../../settings/store.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { createProgramActions, FALLBACK_PADDINGS, offersCatchupDownload, recordingRequest } from './programActions.js';
import ScheduleRecordingDialog from './ScheduleRecordingDialog.jsx';
import CatchupDownloadDialog from './CatchupDownloadDialog.jsx';
import WatchlistOptionsDialog from './WatchlistOptionsDialog.jsx';
import TrackShowDialog from './TrackShowDialog.jsx';

/** The page's own services; tests give theirs. */
export const pageServices = () => ({
  db,
  access: libraryAccess,
  invoke,
  resolvePlayUrl,
  storage: () => window.storage,
  emit: (name) => window.dispatchEvent(new CustomEvent(name)),
  now: () => Date.now(),
});

/**
 * The menu of one programme at the pointer: record it, record it from the
 * archive, put it on the watchlist, track its show. `target` names the
 * channel ({ sourceId, channelId, channelName }); `hasCatchup` whether the
 * channel keeps an archive. While a dialog or a result shows, the menu hides;
 * it closes with the result.
 */
export default function ProgramContextMenu({ program, target, position, hasCatchup = false, onClose, services }) {
  const { t } = useTranslation('epg');
  const clockFormat = useUIStore((s) => s.epgClockFormat);
  const catchupStart = useSettingsStore((s) => s.catchupStartPadding);
  const catchupEnd = useSettingsStore((s) => s.catchupEndPadding);
  const used = useMemo(() => services ?? pageServices(), [services]);
  const actions = useMemo(() => createProgramActions(used), [used]);
  const [paddings, setPaddings] = useState(FALLBACK_PADDINGS);
  const [busy, setBusy] = useState(null);
  const [dialog, setDialog] = useState(null);
  const [outcome, setOutcome] = useState(null);
  const alive = useRef(true);
  useEffect(() => () => { alive.current = false; }, []);

  useEffect(() => {
    used.access.getDvrSettings().then((settings) => {
      if (!alive.current) return;
      setPaddings({
        start: Number(settings.default_start_padding_sec) || 0,
        end: Number(settings.default_end_padding_sec) || 0,
      });
    }, () => {});
  }, [used]);

  /** Runs a step with its entry busy, then shows what it answers. */
  const run = async (entry, step) => {
    setDialog(null);
    setBusy(entry);
    const answer = await step();
    if (!alive.current) return;
    setBusy(null);
    if (answer) setOutcome(answer);
  };

  const startSchedule = () => run('schedule', async () => {
    const prepared = await actions.prepareRecording(target.channelId);
    if (prepared.outcome) return prepared.outcome;
    setDialog({ kind: 'schedule', streamUrl: prepared.streamUrl });
    return null;
  });

  const startWatchlist = () => run('watchlist', async () => {
    let channel = null;
    try {
      channel = await actions.readChannel(target.channelId);
    } catch {
      // Read as missing.
    }
    if (channel) {
      setDialog({ kind: 'watchlist', channel });
      return null;
    }
    return {
      kind: 'message', title: 'epg:programMenu.messages.errorTitle', key: 'epg:programMenu.messages.channelNotFound', tone: 'error',
    };
  });

  const summary = { program, channelName: target.channelName, clockFormat };
  let shown = null;
  if (dialog?.kind === 'schedule') {
    shown = (
      <ScheduleRecordingDialog {...summary} defaults={paddings} onCancel={onClose}
        onConfirm={(choice) => run('schedule',
          () => actions.scheduleChecked(recordingRequest(program, target, choice, dialog.streamUrl), program.title))} />
    );
  } else if (dialog?.kind === 'download') {
    shown = (
      <CatchupDownloadDialog {...summary} startPadding={catchupStart ?? 0} endPadding={catchupEnd ?? 0} onCancel={onClose}
        onConfirm={(chosen) => run('download', () => actions.downloadCatchup(program, target, chosen))} />
    );
  } else if (dialog?.kind === 'watchlist') {
    const { channel } = dialog;
    shown = (
      <WatchlistOptionsDialog {...summary} onCancel={onClose}
        onConfirm={(options) => run('watchlist', () => actions.addToWatchlist(
          { id: program.id, title: program.title, description: program.description, start: program.start, end: program.end },
          channel, options))} />
    );
  } else if (dialog?.kind === 'track') {
    shown = (
      <TrackShowDialog programTitle={program.title} channelName={target.channelName} channelId={target.channelId}
        invoke={used.invoke} onClose={onClose} />
    );
  } else if (outcome?.kind === 'confirm') {
    shown = createPortal(
      <ConfirmDialog title={t(outcome.title)} message={t(outcome.key)} confirmLabel={t(outcome.confirmKey)}
        cancelLabel={t(outcome.cancelKey)} onCancel={onClose}
        onConfirm={() => { setOutcome(null); run('schedule', outcome.run); }} />,
      document.body,
    );
  } else if (outcome) {
    shown = createPortal(
      <MessageDialog title={t(outcome.title)} message={outcome.text ?? t(outcome.key, outcome.params)}
        buttonLabel={t('programMenu.ok')} tone={outcome.tone} onClose={onClose} />,
      document.body,
    );
  }

  const download = offersCatchupDownload(program, hasCatchup, used.now());
  return (
    <>
      <ContextMenu position={position} label={program.title || t('programMenu.label')} onClose={onClose}
        hidden={shown !== null} className="program-context-menu">
        <MenuItem disabled={busy !== null} onSelect={startSchedule}>
          {t(busy === 'schedule' ? 'programMenu.scheduling' : 'programMenu.schedule')}
        </MenuItem>
        {download && (
          <MenuItem disabled={busy !== null} onSelect={() => setDialog({ kind: 'download' })}>
            {t(busy === 'download' ? 'programMenu.preparingDownload' : 'programMenu.download')}
          </MenuItem>
        )}
        <MenuItem disabled={busy !== null} onSelect={startWatchlist}>
          {t(busy === 'watchlist' ? 'programMenu.adding' : 'programMenu.addToWatchlist')}
        </MenuItem>
        <MenuSeparator />
        <MenuItem disabled={busy !== null} onSelect={() => setDialog({ kind: 'track' })}>{t('programMenu.trackShow')}</MenuItem>
        <MenuSeparator />
        <MenuItem onSelect={onClose}>{t('programMenu.cancel')}</MenuItem>
      </ContextMenu>
      {shown}
    </>
  );
}
