import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { matchesSearch } from '../epg/index.js';
import Icon from '../kit/icons.jsx';
import { useEpgClockFormat } from '../uiState/uiStore.js';
import Poster from './Poster.jsx';
import StatusBadge from './StatusBadge.jsx';
import { dateOfKey, episodeCode, episodeTime, shortDayLabel } from './format.js';

function NextEpisode({ loading, episode }) {
  const { t, i18n } = useTranslation('tvShows');
  const clockFormat = useEpgClockFormat();
  if (loading) return <div className="tvcp-next is-loading"><span className="spinner" aria-hidden="true" />{t('calendarPage.loadingEpisodes')}</div>;
  if (!episode) return <div className="tvcp-next is-empty">{t('calendarPage.noUpcomingEpisodes')}</div>;
  const day = shortDayLabel(dateOfKey(episode.airdate.slice(0, 10)), i18n.language);
  const time = episodeTime(episode, clockFormat, i18n.language);
  return (
    <div className="tvcp-next">
      <span className="tvcp-next-label">{t('calendarPage.nextEpisode')}</span>
      <span className="tvcp-next-name">{episode.name} <span className="tvcp-code">{episodeCode(episode.season, episode.number)}</span></span>
      <span className="tvcp-next-when">{day}{time ? `${t('calendarPage.at')}${time}` : ''}</span>
    </div>
  );
}

/** The tracked shows with their next episodes, a filter, and removal. */
export default function MyShowsTab({ shows, loading, nextEpisodes, loadingIds, removingId, onOpenShow, onRemove }) {
  const { t } = useTranslation('tvShows');
  const [filter, setFilter] = useState('');
  const shown = shows.filter((show) => !filter.trim()
    || matchesSearch(show.show_name ?? '', filter) || matchesSearch(show.channel_name ?? '', filter));

  return (
    <section className="tvcp-myshows">
      <header className="tvcp-section-head">
        <h2>{t('calendarPage.myShows')}</h2>
        <input
          type="search"
          className="tvcp-input"
          placeholder={t('calendarPage.searchYourShowsPlaceholder')}
          value={filter}
          onChange={(event) => setFilter(event.target.value)}
        />
      </header>
      {loading && shows.length === 0 && <div className="tvcp-state"><span className="spinner" aria-hidden="true" />{t('calendarPage.loadingShows')}</div>}
      {!loading && shown.length === 0 && (
        <div className="tvcp-state">
          <strong>{filter.trim() ? t('calendarPage.noShowsMatch') : t('calendarPage.noShowsTracked')}</strong>
          <span>{filter.trim() ? t('calendarPage.tryDifferentTerm') : t('calendarPage.goToSearchTab')}</span>
        </div>
      )}
      {shown.length > 0 && (
        <div className="tvcp-cards">
          {shown.map((show) => (
            <article key={show.tvmaze_id} className="tvcp-card tvcp-show-card" data-show-id={show.tvmaze_id}>
              <button type="button" className="tvcp-card-main" onClick={() => onOpenShow(show)}>
                <Poster src={show.show_image} />
                <span className="tvcp-card-body">
                  <StatusBadge status={show.status} />
                  <span className="tvcp-card-title">{show.show_name}</span>
                  {show.channel_name && <span className="tvcp-card-channel">{show.channel_name}</span>}
                  <NextEpisode loading={loadingIds.has(show.tvmaze_id)} episode={nextEpisodes[show.tvmaze_id]?.[0] ?? null} />
                </span>
              </button>
              <button
                type="button"
                className="tvcp-remove"
                title={t('calendarPage.removeShow')}
                aria-label={t('calendarPage.removeShow')}
                disabled={removingId === show.tvmaze_id}
                onClick={() => onRemove(show)}
              >
                {removingId === show.tvmaze_id ? <span className="spinner" aria-hidden="true" /> : <Icon name="close" />}
              </button>
            </article>
          ))}
        </div>
      )}
    </section>
  );
}
