import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import ChoiceDialog from '../../kit/ChoiceDialog.jsx';
import ConfirmDialog from '../../kit/ConfirmDialog.jsx';
import ContextMenu, { MenuItem } from '../../kit/ContextMenu.jsx';
import MessageDialog from '../../kit/MessageDialog.jsx';
import NameDialog from '../../kit/NameDialog.jsx';
import { libraryAccess } from '../../library/access/index.js';
import { mapBackendError } from '../../i18n/mapBackendError.js';
import { useEpgClockFormat } from '../../uiState/uiStore.js';
import { dateTimeFormatter } from '../formats.js';
import RecordingCard from './RecordingCard.jsx';
import { canConvert } from './recordingFields.js';
import { useThumbnailUrls } from './useThumbnailUrls.js';
import './recordings.css';

const NOTHING = new Set();

/**
 * The finished and running recordings as cards: play, rename, delete and
 * convert them. `reload({ quiet })` asks the dashboard for fresh lists (a
 * full load when quiet is false); `access` stands in for the library's
 * operations in tests.
 */
export function RecordingsTab({ recordings, onPlay, reload, access = libraryAccess }) {
  const { t, i18n } = useTranslation('dvr');
  const clockFormat = useEpgClockFormat();
  const formatWhen = useMemo(() => dateTimeFormatter(i18n.language, clockFormat), [i18n.language, clockFormat]);
  const thumbnails = useThumbnailUrls(recordings, (id) => access.getRecordingThumbnail(id));
  const [converting, setConverting] = useState(NOTHING);
  const [menu, setMenu] = useState(null);
  const [dialog, setDialog] = useState(null);
  const [error, setError] = useState(null);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => { alive.current = false; };
  }, []);

  const refresh = (quiet) => Promise.resolve(reload?.({ quiet })).catch(() => {});
  const fail = (message) => { if (alive.current) setError(message); };
  const closeDialog = () => setDialog(null);
  const closeMenu = useCallback(() => setMenu(null), []);

  const remove = async (recording, deleteFile) => {
    closeDialog();
    try {
      await access.deleteRecording(recording.id, deleteFile);
    } catch {
      fail(t('recordingsTab.failedToDelete'));
      return;
    }
    refresh(false);
  };

  const rename = async (recording, title) => {
    closeDialog();
    if (!title || title === (recording.program_title ?? '').trim()) return;
    try {
      await access.updateRecordingTitle(recording.id, title);
    } catch {
      fail(t('recordingsTab.failedToRename'));
      return;
    }
    refresh(true);
  };

  const convert = async (recording, format) => {
    setMenu(null);
    const mark = (on) => setConverting((now) => {
      const next = new Set(now);
      if (on) next.add(recording.id);
      else next.delete(recording.id);
      return next;
    });
    mark(true);
    try {
      await access.convertRecording(recording.id, format);
    } catch (cause) {
      fail(t('manualConversionFailed', { error: mapBackendError(cause) }));
    } finally {
      if (alive.current) mark(false);
    }
  };

  // Kept the same from render to render, so the cards need not draw again.
  const openMenu = useCallback((recording, button) => {
    const rect = button.getBoundingClientRect();
    setMenu({ recording, position: { x: rect.left, y: rect.bottom + 4 } });
  }, []);
  const askDelete = useCallback((chosen) => setDialog({ kind: 'delete', recording: chosen }), []);
  const askRename = useCallback((chosen) => setDialog({ kind: 'rename', recording: chosen }), []);

  let shown = null;
  if (dialog?.kind === 'delete' && dialog.recording.file_path) {
    shown = (
      <ChoiceDialog
        title={t('recordingsTab.deleteFileTitle')}
        message={t('recordingsTab.deleteFileMessage')}
        choices={[
          { label: t('recordingsTab.deleteFromDrive'), kind: 'danger', onSelect: () => remove(dialog.recording, true) },
          { label: t('recordingsTab.removeFromList'), kind: 'primary', onSelect: () => remove(dialog.recording, false) },
        ]}
        cancelLabel={t('common:cancel')}
        onCancel={closeDialog}
      />
    );
  } else if (dialog?.kind === 'delete') {
    shown = (
      <ConfirmDialog
        title={t('recordingsTab.removeTitle')}
        message={t('recordingsTab.removeMessage')}
        confirmLabel={t('common:remove')}
        cancelLabel={t('common:cancel')}
        onConfirm={() => remove(dialog.recording, false)}
        onCancel={closeDialog}
      />
    );
  } else if (dialog?.kind === 'rename') {
    shown = (
      <NameDialog
        title={t('recordingsTab.rename')}
        message={t('recordingsTab.renameMessage')}
        placeholder={t('recordingsTab.renamePlaceholder')}
        initial={dialog.recording.program_title ?? ''}
        saveLabel={t('common:save')}
        cancelLabel={t('common:cancel')}
        onSave={(title) => rename(dialog.recording, title)}
        onCancel={closeDialog}
      />
    );
  } else if (error) {
    shown = (
      <MessageDialog title={t('common:contextMenu.error')} message={error} tone="error"
        buttonLabel={t('recordingsTab.ok')} onClose={() => setError(null)} />
    );
  }

  return (
    <div className="recordings-tab">
      {recordings.length === 0 ? (
        <div className="recordings-empty">
          <div className="recordings-empty-title">{t('noRecordings')}</div>
          <div className="recordings-empty-hint">{t('noRecordingsHint')}</div>
        </div>
      ) : (
        <div className="recordings-grid">
          {recordings.map((recording) => (
            <RecordingCard
              key={recording.id ?? recording.file_path}
              recording={recording}
              thumbnailUrl={thumbnails.get(recording.id)}
              converting={converting.has(recording.id)}
              formatWhen={formatWhen}
              onPlay={onPlay}
              onDelete={askDelete}
              onRename={askRename}
              onConvert={canConvert(recording, converting) ? openMenu : undefined}
            />
          ))}
        </div>
      )}
      {menu && (
        <ContextMenu position={menu.position} label={t('recordingsTab.convert')} onClose={closeMenu} className="recordings-convert-menu">
          <MenuItem onSelect={() => convert(menu.recording, 'mp4')}>{t('recordingsTab.convertToMp4')}</MenuItem>
          <MenuItem onSelect={() => convert(menu.recording, 'mkv')}>{t('recordingsTab.convertToMkv')}</MenuItem>
        </ContextMenu>
      )}
      {shown && createPortal(shown, document.body)}
    </div>
  );
}

export default RecordingsTab;
