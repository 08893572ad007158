import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import '../../kit/dialog.css';
import { useToastStore } from '../../uiState/toasts.js';
import {
  TeamLogo, categoryName, loadLeagueTeams, useLinksOfTeam, useSportsSettingsStore, useTeamChannelLinksStore,
} from '../../sports/index.js';
import { linkLeagueGroups, teamSlots } from './rules.js';

// More teams than this bring the search box.
const TEAM_SEARCH_FROM = 8;

function useLeagueTeams(league) {
  const [state, setState] = useState({ teams: [], loading: false });
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    if (!league) return undefined;
    let active = true;
    setState({ teams: [], loading: true });
    loadLeagueTeams(league.id).then(
      (teams) => active && setState({ teams: Array.isArray(teams) ? teams : [], loading: false }),
      () => active && setState({ teams: [], loading: false }),
    );
    return () => {
      active = false;
    };
  }, [league, attempt]);
  return { ...state, retry: () => setAttempt((n) => n + 1) };
}

function Slots({ league, team, channel, onDone }) {
  const { t } = useTranslation('widgets');
  const links = useLinksOfTeam(league.id, team.id);
  const link = async (index) => {
    const name = channel.alias || channel.name;
    try {
      await useTeamChannelLinksStore.getState().linkTeamAtSlot({
        league_id: league.id,
        team_id: team.id,
        stream_id: String(channel.stream_id),
        channel_name: name,
        source_id: channel.source_id,
        auto: 0,
        confidence: 1,
      }, index);
      useToastStore.getState().addToast(t('sports.linked', { team: team.name, channel: name }), 'success');
      onDone();
    } catch {
      useToastStore.getState().addToast(t('sports.linkFailed'), 'error');
    }
  };
  return (
    <div className="link-team__slots">
      {teamSlots(links, channel.stream_id).map((slot) => (
        <button key={slot.index} type="button" className="link-team__slot" disabled={slot.own} onClick={() => link(slot.index)}>
          <span className="link-team__slot-name">{slot.index === 0 ? t('sports.primary') : t('sports.backup', { num: slot.index })}</span>
          <span>{slot.link ? slot.link.channel_name || slot.link.stream_id : t('sports.addBackup')}</span>
          {slot.own && <span className="link-team__own"> · {t('sports.inThisSpot')}</span>}
        </button>
      ))}
      <p className="link-team__note">{t('sports.slotNote')}</p>
    </div>
  );
}

/** Links the playing channel to a team, at a chosen place in that team's channel list. */
export function LinkTeamDialog({ channel, onClose }) {
  const { t } = useTranslation('widgets');
  useEscapeKey(onClose, { first: true });
  const enabled = useSportsSettingsStore((state) => state.enabledLeagues);
  const groups = linkLeagueGroups(enabled);
  const [sport, setSport] = useState(null);
  const [league, setLeague] = useState(null);
  const [team, setTeam] = useState(null);
  const [filter, setFilter] = useState('');
  const channelKey = channel?.stream_id;
  // Another channel starts the choice over.
  useEffect(() => {
    setSport(null);
    setLeague(null);
    setTeam(null);
    setFilter('');
  }, [channelKey]);
  useEffect(() => {
    useTeamChannelLinksStore.getState().ensureLoaded?.()?.catch?.(() => {});
  }, []);

  const chosenSport = sport ?? (groups.length === 1 ? groups[0].sport : null);
  const leagues = groups.find((group) => group.sport === chosenSport)?.leagues ?? [];
  const chosenLeague = league ?? (leagues.length === 1 ? leagues[0] : null);
  const { teams, loading, retry } = useLeagueTeams(chosenLeague);
  const word = filter.trim().toLowerCase();
  const shownTeams = word ? teams.filter((entry) => `${entry.name} ${entry.shortName ?? ''}`.toLowerCase().includes(word)) : teams;
  const name = channel?.alias || channel?.name || '';

  return (
    <div className="modal-backdrop" role="presentation" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <div className="modal link-team" role="dialog" aria-modal="true" aria-labelledby="link-team-title">
        <header className="link-team__header">
          <h2 id="link-team-title">{t('sports.linkTitle')}</h2>
          <button type="button" className="link-team__close" aria-label={t('sports.close')} onClick={onClose}>×</button>
        </header>
        <p>{t('sports.linkText', { channel: name })}</p>
        {groups.length > 1 && (
          <div className="link-team__pills" role="group" aria-label={t('sports.sport')}>
            <span className="link-team__label">{t('sports.sport')}</span>
            {groups.map((group) => (
              <button key={group.sport} type="button" aria-pressed={group.sport === chosenSport}
                onClick={() => { setSport(group.sport); setLeague(null); setTeam(null); }}>
                {categoryName(group.sport)}
              </button>
            ))}
          </div>
        )}
        {leagues.length > 0 && (
          <div className="link-team__pills" role="group" aria-label={t('sports.selectLeague')}>
            <span className="link-team__label">{t('sports.selectLeague')}</span>
            {leagues.map((entry) => (
              <button key={entry.id} type="button" aria-pressed={entry.id === chosenLeague?.id}
                onClick={() => { setLeague(entry); setTeam(null); setFilter(''); }}>
                {entry.name}
              </button>
            ))}
          </div>
        )}
        {chosenLeague && !team && (
          <div className="link-team__teams">
            {loading && <p>{t('sports.loadingTeams', { league: chosenLeague.name })}</p>}
            {!loading && teams.length === 0 && (
              <p>{t('sports.noTeams')} <button type="button" onClick={retry}>{t('sports.retry')}</button></p>
            )}
            {!loading && teams.length > TEAM_SEARCH_FROM && (
              <input type="search" value={filter} placeholder={t('sports.searchTeams')} aria-label={t('sports.searchTeams')}
                onChange={(event) => setFilter(event.target.value)} />
            )}
            {!loading && shownTeams.map((entry) => (
              <button key={entry.id} type="button" className="link-team__team" onClick={() => setTeam(entry)}>
                <TeamLogo name={entry.name} logo={entry.logo} size="small" />
                <span>{entry.name}</span>
              </button>
            ))}
          </div>
        )}
        {chosenLeague && team && channel && <Slots league={chosenLeague} team={team} channel={channel} onDone={onClose} />}
      </div>
    </div>
  );
}
