// Asks the user for the league of each favourite saved before favourites
// were bound to a league, one entry at a time.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { allLeagues } from '../../client/leagues.js';
import { loadLeagueTeams } from '../../client/teams.js';
import { useSportsFavoritesStore } from '../../favorites/store.js';
import { FallbackImage } from './parts.jsx';
import '../../../kit/select.css';

const normalise = (text) => String(text ?? '').toLowerCase().replace(/[^a-z0-9]+/g, ' ').trim();

/** The league's teams that may be this entry: the same id, or names that hold one another. */
export function repairCandidates(entry, teams) {
  const wanted = normalise(entry.name || entry.shortName);
  return teams.filter((team) => {
    if (String(team.id) === String(entry.id)) return true;
    if (!wanted) return false;
    const theirs = normalise(`${team.name ?? ''} ${team.shortName ?? ''}`);
    return theirs.includes(wanted) || (theirs !== '' && wanted.includes(theirs));
  });
}

export default function RepairDialog({ entries }) {
  const { t } = useTranslation('sports');
  const resolveFavorite = useSportsFavoritesStore((s) => s.resolveFavorite);
  const dismissRepairPrompt = useSportsFavoritesStore((s) => s.dismissRepairPrompt);
  const firstCount = useRef(entries.length);
  const entry = entries[0];
  const [league, setLeague] = useState('');
  const [search, setSearch] = useState({ loading: false, candidates: [] });

  useEffect(() => {
    setLeague('');
    setSearch({ loading: false, candidates: [] });
  }, [entry?.addedAt]);

  useEffect(() => {
    if (!league || !entry) return undefined;
    let live = true;
    setSearch({ loading: true, candidates: [] });
    loadLeagueTeams(league).catch(() => []).then((teams) => {
      if (live) setSearch({ loading: false, candidates: repairCandidates(entry, teams) });
    });
    return () => { live = false; };
  }, [league, entry]);

  if (!entry) return null;
  const remaining = entries.length;
  const current = Math.max(firstCount.current - remaining + 1, 1);
  const total = Math.max(firstCount.current, remaining);
  const resolve = (patch) => {
    resolveFavorite(entry.addedAt, { ...patch, leagueId: league });
    if (remaining === 1) dismissRepairPrompt();
  };

  return (
    <div className="sports-teams-backdrop" role="presentation">
      <div className="sports-teams-repair" role="dialog" aria-modal="true" aria-labelledby="sports-teams-repair-title">
        <div className="dialog-head">
          <h3 id="sports-teams-repair-title">{t('repair.title')}</h3>
          <button type="button" className="dialog-close" aria-label={t('teams.close')} onClick={dismissRepairPrompt}>×</button>
        </div>
        <p className="sports-teams-muted">{t('repair.description')}</p>
        <p className="sports-teams-repair-progress">{t('repair.progress', { current, total })}</p>
        <div className="sports-teams-repair-entry">
          <FallbackImage src={entry.logo} className="sports-teams-mark" />
          <div>
            <strong>{entry.name || t('repair.team')}</strong>
            <small className="sports-teams-muted">{t('repair.teamId', { id: entry.id })}</small>
          </div>
        </div>
        <label className="sports-teams-repair-question">
          {t('repair.question')}
          <select className="kit-select" value={league} onChange={(event) => setLeague(event.target.value)}>
            <option value="">{t('repair.chooseLeague')}</option>
            {allLeagues().map((item) => <option key={item.id} value={item.id}>{item.name}</option>)}
          </select>
        </label>
        {league && search.loading && <p className="sports-teams-loading">{t('repair.loading')}</p>}
        {league && !search.loading && (search.candidates.length > 0 ? (
          <div className="sports-teams-repair-candidates">
            <p>{t('repair.chooseTeam')}</p>
            {search.candidates.map((team) => (
              <button key={team.id} type="button" onClick={() => resolve({ id: String(team.id), name: team.name, shortName: team.shortName, logo: team.logo })}>
                <FallbackImage src={team.logo} className="sports-teams-tiny-logo" />
                <span>{team.name}</span>
                <small className="sports-teams-muted">#{team.id}</small>
              </button>
            ))}
          </div>
        ) : <p className="sports-teams-muted">{t('repair.noMatch')}</p>)}
        <div className="sports-teams-dialog-actions">
          <button type="button" className="sports-teams-secondary" onClick={dismissRepairPrompt}>{t('repair.skip')}</button>
          {league && !search.loading && (
            <button type="button" className="sports-teams-primary" onClick={() => resolve({ id: entry.id, name: entry.name, shortName: entry.shortName, logo: entry.logo })}>
              {t('repair.useLeague')}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
