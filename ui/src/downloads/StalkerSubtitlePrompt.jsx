import { useTranslation } from 'react-i18next';
import { LineIcon } from '../kit/icons.jsx';
import { useEscapeKey } from '../kit/useEscapeKey.js';
import { useDownloadsStore } from './liveStore.js';
import './downloads.css';

const SUBTITLES = 'M3 5h18v14H3zM7 11h4M7 15h7M14 11h3M16 15h1';

/**
 * The question before a Stalker portal download: its subtitles come apart
 * from the video and take extra time, so the user chooses. Shown while the
 * store holds a download waiting for that answer.
 */
export default function StalkerSubtitlePrompt({ store = useDownloadsStore }) {
  const { t } = useTranslation('subtitles');
  const pending = store((state) => state.pendingStalkerDownload);
  const cancel = () => store.getState().cancelStalkerDownload();
  useEscapeKey(cancel, { active: Boolean(pending), first: true });
  if (!pending) return null;
  const confirm = (extract) => store.getState().confirmStalkerDownload(extract);

  return (
    <div className="stalker-sub-modal-backdrop" onClick={cancel}>
      <div
        className="stalker-sub-modal-container"
        role="dialog"
        aria-modal="true"
        aria-label={t('extractSubtitlesQuestion')}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="stalker-sub-modal-header">
          <span className="stalker-sub-modal-icon"><LineIcon d={SUBTITLES} size={20} /></span>
          <h2>{t('extractSubtitlesQuestion')}</h2>
        </div>
        <div className="stalker-sub-modal-body">
          <p className="stalker-sub-modal-title">{pending.title}</p>
          <p className="stalker-sub-modal-desc">{t('extractDesc')}</p>
          <p className="stalker-sub-modal-question">{t('extractQuestion')}</p>
        </div>
        <div className="stalker-sub-modal-actions">
          <button type="button" className="stalker-sub-modal-btn primary" onClick={() => confirm(true)}>{t('extractSubtitles')}</button>
          <button type="button" className="stalker-sub-modal-btn secondary" onClick={() => confirm(false)}>{t('downloadVideoOnly')}</button>
          <button type="button" className="stalker-sub-modal-btn cancel" onClick={cancel}>{t('cancel')}</button>
        </div>
      </div>
    </div>
  );
}
