import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../settings/store.js';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { IMAGE_SIZES, metadataServices, tmdbImageUrl } from '../metadata/index.js';
import { useVodMetadataOverridesStore } from '../stores/index.js';
import { editorFields, fieldsFromTmdbResult, overrideFromFields } from './metadataFields.js';
import '../../kit/dialog.css';

const SAVED_MS = 900;
const FIELDS = [
  ['title', 'fieldTitle'], ['year', 'fieldYear', 'yearPlaceholder'], ['tmdbId', 'fieldTmdbId', 'tmdbPlaceholder'], ['poster', 'fieldPoster'],
];

/** The user's own title, year, TMDB id, poster and plot of a row, with a TMDB search to fill them. */
export default function MetadataEditorDialog({
  row, type, onClose, store = useVodMetadataOverridesStore, search = metadataServices.searchTmdbTitles,
}) {
  const { t } = useTranslation('vod');
  const key = useSettingsStore((s) => s.tmdbApiKey ?? '');
  const mediaId = type === 'series' ? row.series_id : row.stream_id;
  const override = store((s) => s.getOverride(mediaId, type));
  const [fields, setFields] = useState(() => editorFields(row, override));
  const [query, setQuery] = useState(row.title || row.name || '');
  const [found, setFound] = useState({ state: 'idle', results: [] });
  const [saved, setSaved] = useState(false);
  const timer = useRef(null);
  useEffect(() => () => clearTimeout(timer.current), []);
  useEscapeKey(onClose, { first: true });

  const set = (name, value) => setFields((now) => ({ ...now, [name]: name === 'tmdbId' ? value.replace(/\D/g, '') : value }));
  const runSearch = async () => {
    if (!query.trim()) return;
    setFound({ state: 'searching', results: [] });
    try {
      const results = await search(key, type, query.trim());
      setFound({ state: results.length ? 'done' : 'empty', results });
    } catch {
      setFound({ state: 'failed', results: [] });
    }
  };
  const save = async () => {
    await store.getState().setOverride(mediaId, type, overrideFromFields(fields));
    setSaved(true);
    timer.current = setTimeout(onClose, SAVED_MS);
  };
  const reset = async () => {
    await store.getState().clearOverride(mediaId, type);
    onClose();
  };

  return (
    <div className="modal-backdrop" role="presentation" onMouseDown={onClose}>
      <div className="modal vod-editor-dialog" role="dialog" aria-modal="true" aria-label={t('details.editor.title')}
        onMouseDown={(event) => event.stopPropagation()}>
        <div className="dialog-head">
          <h3>{t('details.editor.title')}</h3>
          <button type="button" className="dialog-close" aria-label={t('details.close')} onClick={onClose}>✕</button>
        </div>
        {key ? (
          <div className="vod-editor-dialog__search">
            <div className="vod-editor-dialog__row">
              <input className="dialog-field" value={query} placeholder={t('details.editor.searchPlaceholder')} aria-label={t('details.editor.searchPlaceholder')}
                onChange={(event) => setQuery(event.target.value)} onKeyDown={(event) => event.key === 'Enter' && runSearch()} />
              <button type="button" className="btn-secondary" onClick={runSearch} disabled={found.state === 'searching'}>{t('details.editor.search')}</button>
            </div>
            {found.state === 'searching' && <p className="dialog-hint">{t('details.editor.searching')}</p>}
            {found.state === 'failed' && <p className="vod-editor-dialog__error" role="alert">{t('details.editor.searchFailed')}</p>}
            {found.state === 'empty' && <p className="dialog-hint">{t('details.editor.noResults')}</p>}
            {found.results.length > 0 && (
              <ul className="vod-editor-dialog__results">
                {found.results.map((result) => {
                  const name = result.title || result.name || '';
                  const thumb = tmdbImageUrl(result.poster_path, IMAGE_SIZES.thumbnail);
                  return (
                    <li key={result.id}>
                      {thumb ? <img src={thumb} alt="" /> : <span className="vod-details__initial">{name.charAt(0)}</span>}
                      <span className="vod-editor-dialog__result-name">{name} <em>{String(result.release_date || result.first_air_date || '').slice(0, 4)}</em></span>
                      <button type="button" className="btn-secondary" onClick={() => {
                        const filled = fieldsFromTmdbResult(result, (path) => tmdbImageUrl(path, 'original'));
                        setFields(filled);
                        setQuery(filled.title);
                      }}>{t('details.editor.useThis')}</button>
                    </li>
                  );
                })}
              </ul>
            )}
          </div>
        ) : <p className="dialog-hint">{t('details.editor.noKeyHint')}</p>}
        <div className="vod-editor-dialog__fields">
          {FIELDS.map(([name, label, placeholder]) => (
            <label key={name}>
              <span>{t(`details.editor.${label}`)}</span>
              <input className="dialog-field" value={fields[name]} inputMode={name === 'tmdbId' || name === 'year' ? 'numeric' : undefined}
                placeholder={placeholder ? t(`details.editor.${placeholder}`) : undefined} onChange={(event) => set(name, event.target.value)} />
            </label>
          ))}
          <label>
            <span>{t('details.editor.fieldPlot')}</span>
            <textarea className="dialog-field" rows={4} value={fields.plot} onChange={(event) => set('plot', event.target.value)} />
          </label>
        </div>
        <div className="confirm-buttons">
          {override && <button type="button" className="btn-secondary" onClick={reset}>{t('details.editor.reset')}</button>}
          <button type="button" className="btn-secondary" onClick={onClose}>{t('details.editor.cancel')}</button>
          <button type="button" className="btn-primary" onClick={save} disabled={saved}>{saved ? t('details.editor.saved') : t('details.editor.save')}</button>
        </div>
      </div>
    </div>
  );
}
