// The details slot of the Movies and Series pages: the open card's live row
// (with the user's override) in the movie or series view.
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../settings/store.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { libraryAccess } from '../../library/access/index.js';
import { effectiveTmdbKey, metadataServices } from '../metadata/index.js';
import { useVodMetadataOverridesStore } from '../stores/index.js';
import { applyOverride, overrideKey } from '../stores/overridesStore.js';
import { largeBackdrop } from '../browser/artwork.js';
import { playMovie } from '../browser/playback.js';
import { useVodMovie, useVodSeries } from './hooks.js';
import MovieDetailsView from './MovieDetailsView.jsx';
import SeriesDetailsView from './SeriesDetailsView.jsx';
import PersonView from './PersonView.jsx';

/** A cast member's TMDB id: the one the credit carries, else the best match of the name. */
export async function castPersonId(member, key, find = metadataServices.findTmdbPersonId) {
  if (Number(member?.id) > 0) return Number(member.id);
  return member?.name && key ? find(key, member.name) : null;
}

/** Opens a person: `onOpenPerson` when the page has one, else the app root's person page. */
export async function openCastMember(member, key, onOpenPerson) {
  const personId = await castPersonId(member, key).catch(() => null);
  if (!personId) return;
  if (onOpenPerson) onOpenPerson(personId);
  else window.dispatchEvent(new CustomEvent('kemra:navigate-to-person', { detail: { personId } }));
}

export default function VodDetails({ type, item, onPlay, onClose, onOpenPerson, playerMode, onPlayerMode, access = libraryAccess }) {
  useTranslation('vod');
  const series = type === 'series';
  const id = series ? item.series_id : item.stream_id;
  const movieRow = useVodMovie(series ? null : id);
  const seriesRow = useVodSeries(series ? id : null);
  const override = useVodMetadataOverridesStore((s) => s.overrides?.[overrideKey(id, type)] ?? null);
  const key = useSettingsStore((s) => effectiveTmdbKey(null, s.tmdbApiKey));
  const season = useUIStore((s) => s.seriesSelectedSeason);
  const stored = series ? seriesRow.row : movieRow.row;
  // The view starts on the stored row, so its lookups run once for it.
  if (series ? seriesRow.loading : movieRow.loading) return null;
  const row = applyOverride(stored ?? item, override);
  const onCast = (member) => openCastMember(member, key, onOpenPerson);
  if (series) {
    return (
      <SeriesDetailsView series={row} onClose={onClose} onPlayEpisode={(request, mode) => onPlay(request, mode)} tmdbKey={key}
        initialSeason={item._episode?.season ?? season ?? 1} onCastClick={onCast} playerMode={playerMode} onPlayerMode={onPlayerMode} access={access} />
    );
  }
  return (
    <MovieDetailsView movie={row} onClose={onClose} tmdbKey={key} onCastClick={onCast} playerMode={playerMode} onPlayerMode={onPlayerMode}
      onPlay={(movie, plot, backdropUrl, logoUrl, mode) => playMovie(movie, {
        access, backdrop: largeBackdrop, extras: { plot, backdropUrl, logoUrl }, play: (request) => onPlay(request, mode),
      })} />
  );
}

/** The person slot of the Movies and Series pages: a credit searches the page's library for its title. */
export function VodPerson({ personId, onClose, onSearch }) {
  return <PersonView personId={personId} onBack={onClose} onItem={(credit) => onSearch?.(credit.name)} />;
}
