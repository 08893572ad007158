import { useTranslation } from 'react-i18next';
import { appSeams } from './seams.js';

export const RECORDING_POLL_MS = 5000;

/**
 * The title bar's indicators and pickers of other features: recording and
 * downloads, the multiview layout picker and the cast button. Each shows only
 * once its feature provides it.
 */
export default function TitleBarExtras({
  hiddenTabs, hideLayoutPicker, castEnabled, castStatus, onCast, onCastEnabledChange,
}) {
  const { t } = useTranslation('nav');
  const { isRecording } = appSeams.useRecordingStatus(RECORDING_POLL_MS) ?? {};
  const hidden = new Set(Array.isArray(hiddenTabs) ? hiddenTabs : []);
  const { DownloadIndicator, LayoutPicker, CastButton } = appSeams;
  return (
    <>
      {isRecording && (
        <span className="recording-indicator" role="status" title={t('recordingNow')}>
          <span className="recording-dot" aria-hidden="true" />
          {t('rec')}
        </span>
      )}
      {DownloadIndicator && <DownloadIndicator size="small" />}
      {LayoutPicker && !hideLayoutPicker && <LayoutPicker />}
      {CastButton && !hidden.has('cast') && (
        <CastButton castEnabled={castEnabled} status={castStatus} onCast={onCast} onCastEnabledChange={onCastEnabledChange} />
      )}
    </>
  );
}
