import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { seasonDownloadFolder } from './episodes.js';

/**
 * Asks how a season (mode "single_season") or every season ("all_seasons")
 * is saved: in show and season folders, or straight into the series folder,
 * with the destination shown. `onConfirm(organise)`.
 */
export default function SeasonDownloadDialog({ mode, seriesTitle, season, count, basePath, onConfirm, onCancel }) {
  const { t } = useTranslation('vod');
  const [organise, setOrganise] = useState(true);
  useEscapeKey(onCancel, { first: true });
  const all = mode === 'all_seasons';
  const folder = basePath ? seasonDownloadFolder(basePath, seriesTitle, all ? null : season, organise) : null;
  return (
    <div className="modal-backdrop" role="presentation" onMouseDown={onCancel}>
      <div className="modal vod-season-dialog" role="dialog" aria-modal="true" onMouseDown={(event) => event.stopPropagation()}
        aria-label={all ? t('details.seasonDownload.titleAll') : t('details.seasonDownload.titleSeason', { season })}>
        <div className="dialog-head">
          <h3>{all ? t('details.seasonDownload.titleAll') : t('details.seasonDownload.titleSeason', { season })}</h3>
          <button type="button" className="dialog-close" aria-label={t('details.close')} onClick={onCancel}>✕</button>
        </div>
        <p className="dialog-hint">{t('details.seasonDownload.count', { count })}</p>
        {[[true, 'organize'], [false, 'direct']].map(([value, label]) => (
          <label key={label} className="vod-season-dialog__choice">
            <input type="radio" name="season-layout" checked={organise === value} onChange={() => setOrganise(value)} />
            <span>{t(`details.seasonDownload.${label}`)}</span>
          </label>
        ))}
        {folder?.ok && (
          <p className="vod-season-dialog__path"><span>{t('details.seasonDownload.destination')}</span> <code>{folder.value}</code></p>
        )}
        <div className="confirm-buttons">
          <button type="button" className="btn-secondary" onClick={onCancel}>{t('details.seasonDownload.cancel')}</button>
          <button type="button" className="btn-primary" onClick={() => onConfirm(organise)}>{t('details.seasonDownload.confirm')}</button>
        </div>
      </div>
    </div>
  );
}
