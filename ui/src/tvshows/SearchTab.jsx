import { useTranslation } from 'react-i18next';
import { stripTags } from './text.js';
import Icon from '../kit/icons.jsx';
import Poster from './Poster.jsx';
import StatusBadge from './StatusBadge.jsx';

const SUMMARY_CHARS = 150;

/** TVmaze show search with a Track Show button per hit. */
export default function SearchTab({ text, onText, results, searching, onSearch, addingId, onTrack }) {
  const { t } = useTranslation('tvShows');
  const query = text.trim();
  return (
    <section className="tvcp-search">
      <header className="tvcp-section-head">
        <div>
          <h2>{t('calendarPage.searchTVShows')}</h2>
          <p className="tvcp-sub">{t('calendarPage.findAndTrack')}</p>
        </div>
      </header>
      <form
        className="tvcp-search-form"
        onSubmit={(event) => {
          event.preventDefault();
          if (query && !searching) onSearch(query);
        }}
      >
        <input
          type="search"
          className="tvcp-input"
          placeholder={t('calendarPage.searchPlaceholder')}
          value={text}
          onChange={(event) => onText(event.target.value)}
        />
        <button type="submit" className="tvcp-btn is-accent" disabled={searching || !query}>
          {searching ? <span className="spinner" aria-hidden="true" /> : <Icon name="search" />}
          {t('calendarPage.search')}
        </button>
      </form>
      {results.length > 0 && (
        <>
          <h3 className="tvcp-results-title">{t('calendarPage.searchResults')}</h3>
          <div className="tvcp-cards">
            {results.map(({ show }) => {
              const summary = stripTags(show.summary);
              return (
                <article key={show.id} className="tvcp-card tvcp-result-card" data-show-id={show.id}>
                  <Poster src={show.image?.medium} />
                  <div className="tvcp-card-body">
                    <span className="tvcp-card-title">{show.name}</span>
                    <span className="tvcp-card-channel">{show.network?.name ?? t('calendarPage.unknownNetwork')}</span>
                    <StatusBadge status={show.status} />
                    {summary && <span className="tvcp-card-summary">{`${summary.slice(0, SUMMARY_CHARS)}...`}</span>}
                    <button type="button" className="tvcp-btn is-accent tvcp-track" disabled={addingId === show.id} onClick={() => onTrack(show)}>
                      {addingId === show.id
                        ? <><span className="spinner" aria-hidden="true" />{t('calendarPage.adding')}</>
                        : t('calendarPage.trackShow')}
                    </button>
                  </div>
                </article>
              );
            })}
          </div>
        </>
      )}
      {results.length === 0 && query && !searching && <div className="tvcp-state">{t('calendarPage.noShowsTryDifferent')}</div>}
    </section>
  );
}
