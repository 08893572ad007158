import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { useFlash } from '../../kit/useFlash.js';
import ConfirmDialog from '../../kit/ConfirmDialog.jsx';
import MessageDialog from '../../kit/MessageDialog.jsx';
import { useVodPlaylistsStore } from '../stores/index.js';
import { duplicatesOf, duplicateText, episodeItem, movieItem } from './playlistItems.js';
import '../../kit/dialog.css';

const CHIP_MS = 500;
const ADDED_MS = 1200;

/**
 * Adds a movie, or episodes of a series, to a playlist. For a series
 * `seasons` maps season numbers to episodes; `episode` preselects one.
 */
export default function AddToPlaylistDialog({
  item, type, seasons = {}, episode = null, sourceName, poster, backdropUrl, onClose, store = useVodPlaylistsStore,
}) {
  const { t } = useTranslation('vod');
  const playlists = store((s) => s.playlists);
  const series = type === 'series';
  const seasonNumbers = useMemo(() => Object.keys(seasons).map(Number).sort((a, b) => a - b), [seasons]);
  const [season, setSeason] = useState(() => (episode ? Number(episode.season_num) : seasonNumbers[0]));
  const [selected, setSelected] = useState(() => new Set(
    episode ? [String(episode.id)] : (seasons[seasonNumbers[0]] ?? []).map((row) => String(row.id)),
  ));
  const [name, setName] = useState('');
  const [ask, setAsk] = useState(null);
  const [message, setMessage] = useState(null);
  const [chip, flashChip] = useFlash();
  const [added, flashAdded] = useFlash();
  const closeTimer = useRef(null);
  useEffect(() => () => clearTimeout(closeTimer.current), []);
  useEscapeKey(onClose, { active: !ask && !message, first: true });

  const allEpisodes = useMemo(() => seasonNumbers.flatMap((n) => seasons[n] ?? []), [seasonNumbers, seasons]);
  const choose = (ids, on) => {
    const next = new Set(selected);
    for (const id of ids) {
      if (on) next.add(id);
      else next.delete(id);
    }
    setSelected(next);
    flashChip(t('details.playlist.selectedChip', { count: next.size }), CHIP_MS);
  };
  const shown = seasons[season] ?? [];
  const items = () => (series
    ? allEpisodes.filter((row) => selected.has(String(row.id))).map((row) => episodeItem(item, row, { poster, backdropUrl, sourceName }))
    : [movieItem(item, { poster, backdropUrl, sourceName })]);

  const add = (playlist, entries) => {
    store.getState().addItemsToPlaylist(playlist.id, entries);
    flashAdded(t('details.playlist.added', { name: playlist.name }), ADDED_MS);
    closeTimer.current = setTimeout(onClose, ADDED_MS);
  };
  const tryAdd = (playlist) => {
    const entries = items();
    if (entries.length === 0) {
      setMessage({ title: t('details.playlist.noneTitle'), text: t('details.playlist.noneMessage') });
      return;
    }
    const duplicate = duplicatesOf(playlist, entries);
    if (duplicate) setAsk({ playlist, entries, text: duplicateText(t, duplicate, playlist.name) });
    else add(playlist, entries);
  };
  const create = () => {
    if (!name.trim()) {
      setMessage({ title: t('details.playlist.title'), text: t('details.playlist.nameRequired') });
      return;
    }
    if (series && selected.size === 0) {
      setMessage({ title: t('details.playlist.noneTitle'), text: t('details.playlist.noneMessage') });
      return;
    }
    const playlist = store.getState().createPlaylist(name.trim());
    add(playlist, items());
  };

  return (
    <div className="modal-backdrop" role="presentation" onMouseDown={onClose}>
      <div className="modal vod-playlist-dialog" role="dialog" aria-modal="true" aria-label={t('details.playlist.title')}
        onMouseDown={(event) => event.stopPropagation()}>
        <div className="dialog-head">
          <h3>{t('details.playlist.title')}</h3>
          <button type="button" className="dialog-close" aria-label={t('details.close')} onClick={onClose}>✕</button>
        </div>
        {series && (
          <div className="vod-playlist-dialog__episodes">
            <div className="vod-playlist-dialog__bar">
              <select className="dialog-field" value={season} onChange={(event) => setSeason(Number(event.target.value))} aria-label={t('details.episodes.season', { num: season })}>
                {seasonNumbers.map((n) => <option key={n} value={n}>{t('details.playlist.seasonOption', { num: n, count: seasons[n].length })}</option>)}
              </select>
              <button type="button" className="btn-secondary" onClick={() => choose(shown.map((row) => String(row.id)), true)}>{t('details.playlist.selectAllEpisodes')}</button>
              <button type="button" className="btn-secondary" onClick={() => choose(shown.map((row) => String(row.id)), false)}>{t('details.playlist.deselectAllEpisodes')}</button>
              {seasonNumbers.length > 1 && (
                <>
                  <button type="button" className="btn-secondary" onClick={() => choose(allEpisodes.map((row) => String(row.id)), true)}>{t('details.playlist.selectAllSeasons')}</button>
                  <button type="button" className="btn-secondary" onClick={() => choose(allEpisodes.map((row) => String(row.id)), false)}>{t('details.playlist.deselectAllSeasons')}</button>
                </>
              )}
              {chip && <span className="vod-playlist-dialog__chip" role="status">{chip}</span>}
            </div>
            <ul className="vod-playlist-dialog__list">
              {shown.map((row) => (
                <li key={row.id}>
                  <label>
                    <input type="checkbox" checked={selected.has(String(row.id))} onChange={(event) => choose([String(row.id)], event.target.checked)} />
                    <span>{`E${row.episode_num} · ${row.title || t('details.episodes.episode', { num: row.episode_num })}`}</span>
                  </label>
                </li>
              ))}
            </ul>
          </div>
        )}
        {added ? <p className="vod-playlist-dialog__added" role="status">✓ {added}</p> : (
          <>
            <ul className="vod-playlist-dialog__playlists">
              {playlists.length === 0 && <li className="dialog-hint">{t('details.playlist.noPlaylists')}</li>}
              {playlists.map((playlist) => (
                <li key={playlist.id}>
                  <button type="button" onClick={() => tryAdd(playlist)}>
                    <strong>{playlist.name}</strong>
                    <span>{t('details.playlist.items', { count: playlist.items?.length ?? 0 })}</span>
                  </button>
                </li>
              ))}
            </ul>
            <div className="vod-playlist-dialog__create">
              <input className="dialog-field" value={name} placeholder={t('details.playlist.newPlaylist')} aria-label={t('details.playlist.newPlaylist')}
                onChange={(event) => setName(event.target.value)} onKeyDown={(event) => event.key === 'Enter' && create()} />
              <button type="button" className="btn-primary" onClick={create}>{t('details.playlist.create')}</button>
            </div>
          </>
        )}
      </div>
      {ask && (
        <div onMouseDown={(event) => event.stopPropagation()} role="presentation">
          <ConfirmDialog title={t('details.playlist.alreadyTitle')} message={ask.text} confirmLabel={t('details.playlist.addAnyway')}
            cancelLabel={t('details.playlist.cancel')} onCancel={() => setAsk(null)}
            onConfirm={() => {
              setAsk(null);
              add(ask.playlist, ask.entries);
            }} />
        </div>
      )}
      {message && (
        <div onMouseDown={(event) => event.stopPropagation()} role="presentation">
          <MessageDialog title={message.title} message={message.text} buttonLabel={t('details.ok')} onClose={() => setMessage(null)} />
        </div>
      )}
    </div>
  );
}
