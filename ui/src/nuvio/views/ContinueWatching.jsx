import { useTranslation } from 'react-i18next';
import { Letters, Picture, Row } from './Cards.jsx';
import { readCwStyle } from './localKeys.js';
import { listOr, useNuvioPage } from './pageContext.js';
import { formatMinutes, isEpisodeEntry, progressPercent, remainingMinutes } from './watching.js';

function Progress({ percent }) {
  return (
    <span className="nuvio-progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(percent)}>
      <span style={{ width: `${percent}%` }} />
    </span>
  );
}

/** One entry of the row in the chosen style. */
export function WatchingCard({ entry, style, onOpen }) {
  const { t } = useTranslation('nuvio');
  const episode = isEpisodeEntry(entry);
  const number = episode ? t('home.watching.episodeBadge', { season: entry.season, episode: entry.episode }) : null;
  const minutes = remainingMinutes(entry);
  const left = minutes ? formatMinutes(minutes) : null;
  const upNext = Boolean(entry.upNext);
  const percent = progressPercent(entry);
  const name = entry.name || t('home.watching.placeholderName', { id: entry.content_id });
  const kindLine = episode ? entry.episodeTitle : entry.content_type === 'movie' ? t('home.watching.movie') : entry.content_type;
  const status = upNext ? <span className="nuvio-badge is-accent">{t('home.watching.upNext')}</span>
    : left && <span className="nuvio-cw__left">{t('home.watching.left', { time: left })}</span>;
  if (style === 'poster') {
    return (
      <button type="button" className="nuvio-card nuvio-cw-poster-card" onClick={() => onOpen(entry)} aria-label={name}>
        <span className="nuvio-card__picture">
          <Picture src={entry.poster} fallback={<Letters name={name} />} />
          {number && <span className="nuvio-card__badge">{number}</span>}
          {(upNext || left) && <span className="nuvio-pill">{upNext ? t('home.watching.upNext') : left}</span>}
        </span>
        <span className="nuvio-card__name">{name}</span>
      </button>
    );
  }
  if (style === 'wide') {
    return (
      <button type="button" className="nuvio-cw-wide-card" onClick={() => onOpen(entry)} aria-label={name}>
        <span className="nuvio-cw-wide-card__poster"><Picture src={entry.poster || entry.background} fallback={<Letters name={name} />} /></span>
        <span className="nuvio-cw-wide-card__text">
          <strong>{name}</strong>
          {number && <span>{number}</span>}
          {upNext ? <span>{t('home.watching.upNextTitle', { title: entry.episodeTitle ?? '' })}</span> : status}
          <Progress percent={percent} />
        </span>
        <span className="nuvio-badge">{`${Math.round(percent)}%`}</span>
      </button>
    );
  }
  return (
    <button type="button" className="nuvio-cw-card" onClick={() => onOpen(entry)} aria-label={name}>
      <span className="nuvio-cw-card__picture">
        <Picture src={entry.thumbnail || entry.background || entry.poster} fallback={<Letters name={name} />} />
        {number && <span className="nuvio-card__badge">{number}</span>}
      </span>
      <span className="nuvio-cw-card__text">
        <strong>{name}</strong>
        {kindLine && <span className="nuvio-muted">{kindLine}</span>}
        {status}
      </span>
      <Progress percent={percent} />
    </button>
  );
}

/** The profile's titles in progress; a click opens the title, a series on the entry's episode. */
export default function ContinueWatching({ filter }) {
  const { t } = useTranslation('nuvio');
  const { services, openMeta } = useNuvioPage();
  const entries = listOr(services.useContinueWatchingStore((s) => s.items));
  const title = t('home.watching.title');
  if (entries.length === 0) return null;
  if (filter && !title.toLowerCase().includes(filter.toLowerCase())) return null;
  const style = readCwStyle();
  const open = (entry) => openMeta({
    id: entry.content_id, type: entry.content_type === 'movie' ? 'movie' : 'series', name: entry.name, poster: entry.poster,
    background: entry.background,
  }, { videoId: entry.content_type === 'movie' ? null : entry.video_id });
  return (
    <Row title={title} className={`nuvio-cw is-${style}`}>
      {entries.map((entry) => <WatchingCard key={entry.progress_key ?? entry.video_id ?? entry.content_id} entry={entry} style={style} onOpen={open} />)}
    </Row>
  );
}
