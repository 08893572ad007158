import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { allLeagues } from '../../client/index.js';
import { loadLeagueNews } from '../../records/index.js';
import { loadSportsSettings, useSportsSettingsStore } from '../../settings/index.js';
import {
  ONE_LEAGUE_NEWS, PER_LEAGUE_NEWS, articleAge, leagueTag, newestFirst, openServiceLink,
} from './model.js';
import './more.css';
import '../../../kit/select.css';

function ArticleImage({ src }) {
  const [failed, setFailed] = useState(false);
  if (!src || failed) return null;
  return <div className="sm-news-image"><img src={src} alt="" loading="lazy" onError={() => setFailed(true)} /></div>;
}

function AgeText({ published, now }) {
  const { t, i18n } = useTranslation('sports');
  const age = articleAge(published, now);
  if (!age) return null;
  if (age.date) return <span>{age.date.toLocaleDateString(i18n.language)}</span>;
  return <span>{t(`more.news.${age.key}`, { count: age.count })}</span>;
}

/**
 * Recent articles of the followed leagues or of one league. `loadNews`
 * (league, count) gives a league's articles, `openLink` opens an article and
 * `now` () -> ms dates them.
 */
export default function NewsTab({ loadNews = loadLeagueNews, openLink = openServiceLink, now = Date.now }) {
  const { t } = useTranslation('sports');
  const loaded = useSportsSettingsStore((state) => state.loaded);
  const newsLeagues = useSportsSettingsStore((state) => state.newsLeagues);
  const [league, setLeague] = useState('all');
  const [state, setState] = useState({ articles: [], loading: true, error: false });
  const [attempt, setAttempt] = useState(0);

  useEffect(() => { loadSportsSettings(); }, []);

  const fetchNews = useCallback(async () => {
    if (league !== 'all') return loadNews(league, ONE_LEAGUE_NEWS);
    const all = [];
    for (const key of newsLeagues) all.push(...((await loadNews(key, PER_LEAGUE_NEWS)) ?? []));
    return newestFirst(all);
  }, [league, newsLeagues, loadNews]);

  useEffect(() => {
    if (!loaded) return undefined;
    let live = true;
    setState((previous) => ({ ...previous, loading: true, error: false }));
    fetchNews().then(
      (articles) => { if (live) setState({ articles: articles ?? [], loading: false, error: false }); },
      () => { if (live) setState({ articles: [], loading: false, error: true }); },
    );
    return () => { live = false; };
  }, [loaded, fetchNews, attempt]);

  const { articles, loading, error } = state;
  if (loading && articles.length === 0) {
    return (
      <div className="sm-tab sm-news" aria-busy="true">
        <div className="sm-tab-head"><h2>{t('more.news.title')}</h2><span className="sm-skeleton select" /></div>
        <div className="sm-news-grid">
          {Array.from({ length: 6 }, (_, i) => <div key={i} className="sm-skeleton card" />)}
        </div>
      </div>
    );
  }
  const stamp = now();
  return (
    <div className="sm-tab sm-news">
      <div className="sm-tab-head">
        <h2>{t('more.news.title')}</h2>
        <select className="kit-select" aria-label={t('more.news.league')} value={league} onChange={(event) => setLeague(event.target.value)}>
          <option value="all">{t('more.news.allLeagues')}</option>
          {allLeagues().map((row) => <option key={row.id} value={row.id}>{row.name}</option>)}
        </select>
      </div>
      {error && (
        <div className="sm-empty" role="alert">
          <p>{t('more.news.failed')}</p>
          <button type="button" className="btn-primary" onClick={() => setAttempt((n) => n + 1)}>{t('more.retry')}</button>
        </div>
      )}
      {!error && articles.length === 0 && (
        <div className="sm-empty">
          <h3>{t('more.news.none')}</h3>
          <p>{t('more.news.noneHint')}</p>
        </div>
      )}
      {!error && articles.length > 0 && (
        <div className="sm-news-grid">
          {articles.map((article, index) => (
            <button
              key={article.id || `${article.leagueId}-${index}`}
              type="button"
              className="sm-news-card"
              onClick={() => openLink(article.link)}
            >
              <ArticleImage src={article.image} />
              <span className="sm-news-meta">
                <span className="sm-news-league">{leagueTag(article.leagueId)}</span>
                <AgeText published={article.published} now={stamp} />
              </span>
              <span className="sm-news-title">{article.title}</span>
              {article.description && <span className="sm-news-text">{article.description}</span>}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
