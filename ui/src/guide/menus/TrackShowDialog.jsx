import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { mapBackendError } from '../../i18n/mapBackendError.js';
import DialogFrame from './DialogFrame.jsx';

const SHOWN_RESULTS = 6;

const errorText = (error) => mapBackendError(typeof error === 'string' ? error : error?.message ?? '');

/**
 * Finds the programme's show in the TV-show catalogue and starts tracking
 * the one picked; `invoke` is the native command call.
 */
export default function TrackShowDialog({ programTitle, channelName, channelId, invoke, onClose }) {
  const { t } = useTranslation('epg');
  const [query, setQuery] = useState(programTitle ?? '');
  const [results, setResults] = useState([]);
  const [searching, setSearching] = useState(false);
  const [adding, setAdding] = useState(null);
  const [error, setError] = useState('');
  const latest = useRef(0);

  const search = useCallback(async (text) => {
    const wanted = String(text ?? '').trim();
    if (!wanted) return;
    const ticket = latest.current + 1;
    latest.current = ticket;
    setSearching(true);
    setError('');
    try {
      const found = await invoke('search_tvmaze', { query: wanted });
      if (latest.current === ticket) setResults(Array.isArray(found) ? found.slice(0, SHOWN_RESULTS) : []);
    } catch (failure) {
      if (latest.current === ticket) {
        setResults([]);
        setError(errorText(failure) || t('programMenu.trackDialog.searchFailed'));
      }
    } finally {
      if (latest.current === ticket) setSearching(false);
    }
  }, [invoke, t]);

  useEffect(() => { search(programTitle); }, []); // eslint-disable-line react-hooks/exhaustive-deps

  const track = async (show) => {
    setAdding(show.id);
    setError('');
    try {
      await invoke('add_tv_favorite', {
        tvmazeId: show.id,
        showName: show.name,
        showImage: show.image?.medium ?? null,
        channelName: channelName ?? null,
        channelId: channelId ?? null,
        status: show.status ?? null,
      });
      onClose();
    } catch (failure) {
      setAdding(null);
      setError(errorText(failure) || t('programMenu.trackDialog.addFailed'));
    }
  };

  return (
    <DialogFrame title={t('programMenu.trackDialog.title')} className="track-show-dialog" onCancel={onClose} closeOnBackdrop>
      <form className="program-dialog-row" onSubmit={(event) => { event.preventDefault(); search(query); }}>
        <input type="search" className="dialog-field" aria-label={t('programMenu.trackDialog.search')} value={query}
          onChange={(event) => setQuery(event.target.value)} />
        <button type="submit" className="btn-primary" disabled={searching}>
          {searching ? t('programMenu.trackDialog.searching') : t('programMenu.trackDialog.search')}
        </button>
      </form>
      {error && <div className="program-dialog-error" role="alert">{error}</div>}
      {results.length > 0 && <div className="dialog-hint">{t('programMenu.trackDialog.pick')}</div>}
      {!searching && results.length === 0 && !error && <div className="dialog-hint">{t('programMenu.trackDialog.noResults')}</div>}
      <ul className="track-show-results">
        {results.map(({ show }) => (
          <li key={show.id}>
            <button type="button" className="track-show-result" disabled={adding !== null} onClick={() => track(show)}>
              {show.image?.medium
                ? <img className="track-show-image" src={show.image.medium} alt="" />
                : <span className="track-show-image" aria-hidden="true">📺</span>}
              <span className="track-show-text">
                <span className="program-dialog-title">{show.name}</span>
                <span className="dialog-hint">
                  {show.network?.name ?? ''}
                  {show.status ? ` · ${show.status}` : ''}
                </span>
              </span>
              <span className="track-show-add">
                {adding === show.id ? t('programMenu.trackDialog.adding') : `+ ${t('programMenu.trackDialog.track')}`}
              </span>
            </button>
          </li>
        ))}
      </ul>
    </DialogFrame>
  );
}
