import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { loadLeagueLeaders } from '../../records/index.js';
import { LEADER_LEAGUES } from './model.js';
import './more.css';

const ROWS_SHOWN = 10;

function HiddenOnError({ src, className }) {
  const [failed, setFailed] = useState(false);
  if (!src || failed) return null;
  return <img className={className} src={src} alt="" loading="lazy" onError={() => setFailed(true)} />;
}

/**
 * The season's statistical leaders of the four big North American leagues.
 * `onOpenAthlete` ({athlete, league}) and `onOpenTeam` ({team, league,
 * origin}) open the player dialog and the team page.
 */
export default function LeadersTab({ loadLeaders = loadLeagueLeaders, onOpenAthlete, onOpenTeam }) {
  const { t } = useTranslation('sports');
  const [league, setLeague] = useState('nfl');
  const [state, setState] = useState({ categories: [], loading: true, error: false });
  const [selected, setSelected] = useState(null);
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    let live = true;
    setState((previous) => ({ ...previous, loading: true, error: false }));
    Promise.resolve().then(() => loadLeaders(league)).then(
      (categories) => {
        if (!live) return;
        const list = categories ?? [];
        setState({ categories: list, loading: false, error: false });
        setSelected(list[0]?.name ?? null);
      },
      () => { if (live) setState({ categories: [], loading: false, error: true }); },
    );
    return () => { live = false; };
  }, [league, loadLeaders, attempt]);

  const { categories, loading, error } = state;
  const category = categories.find((entry) => entry.name === selected) ?? categories[0];
  let body;
  if (error) {
    body = (
      <div className="sm-empty" role="alert">
        <p>{t('more.leaders.failed')}</p>
        <button type="button" className="btn-primary" onClick={() => setAttempt((n) => n + 1)}>{t('more.retry')}</button>
      </div>
    );
  } else if (loading && categories.length === 0) {
    body = <div className="sm-leader-skeletons" aria-busy="true">{Array.from({ length: 4 }, (_, i) => <div key={i} className="sm-skeleton block" />)}</div>;
  } else if (categories.length === 0) {
    body = (
      <div className="sm-empty">
        <h3>{t('more.leaders.none')}</h3>
        <p>{t('more.leaders.noneHint')}</p>
      </div>
    );
  } else {
    body = (
      <>
        <div className="sm-pills">
          {categories.map((entry) => (
            <button
              key={entry.name}
              type="button"
              className={`sm-pill${entry === category ? ' active' : ''}`}
              onClick={() => setSelected(entry.name)}
            >
              {entry.shortDisplayName || entry.displayName}
            </button>
          ))}
        </div>
        <section className="sm-card">
          <h3 className="sm-card-title">{category.displayName}</h3>
          <table className="sm-table">
            <thead>
              <tr>
                <th>#</th>
                <th>{t('more.leaders.player')}</th>
                <th>{t('more.leaders.team')}</th>
                <th className="num">{category.shortDisplayName || t('more.leaders.stat')}</th>
              </tr>
            </thead>
            <tbody>
              {category.leaders.slice(0, ROWS_SHOWN).map((leader) => (
                <tr key={`${leader.rank}-${leader.athlete.id}`}>
                  <td className="rank">{leader.rank}</td>
                  <td>
                    <button type="button" className="sm-link-cell" onClick={() => onOpenAthlete?.({ athlete: leader.athlete, league })}>
                      <HiddenOnError className="sm-headshot" src={leader.athlete.headshot} />
                      <span className="sm-cell-text">
                        <span className="sm-strong">{leader.athlete.name}</span>
                        {leader.athlete.position && <span className="sm-muted">{leader.athlete.position}</span>}
                      </span>
                    </button>
                  </td>
                  <td>
                    <button
                      type="button"
                      className="sm-link-cell"
                      onClick={() => onOpenTeam?.({
                        team: { id: leader.team.id, name: leader.team.name, shortName: leader.team.shortName, logo: leader.team.logo },
                        league,
                        origin: t('more.leaders.origin'),
                      })}
                    >
                      <HiddenOnError className="sm-team-logo" src={leader.team.logo} />
                      <span>{leader.team.shortName || leader.team.name}</span>
                    </button>
                  </td>
                  <td className="num sm-strong">{leader.displayValue}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </section>
      </>
    );
  }
  return (
    <div className="sm-tab sm-leaders">
      <div className="sm-tab-head">
        <h2>{t('more.leaders.title')}</h2>
        <div className="sm-pills">
          {LEADER_LEAGUES.map((row) => (
            <button key={row.key} type="button" className={`sm-pill${row.key === league ? ' active' : ''}`} onClick={() => setLeague(row.key)}>
              {row.label}
            </button>
          ))}
        </div>
      </div>
      {body}
    </div>
  );
}
