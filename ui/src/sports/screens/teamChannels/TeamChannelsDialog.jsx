import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import ConfirmDialog from '../../../kit/ConfirmDialog.jsx';
import { useEscapeKey } from '../../../kit/useEscapeKey.js';
import { categoryName } from '../../client/index.js';
import { teamKey } from '../../links/linkStore.js';
import { splitTeamName } from '../../links/names.js';
import AutoLinkSettingsDialog from './AutoLinkSettingsDialog.jsx';
import TeamBadge from './TeamBadge.jsx';
import TeamChannelPicker from './TeamChannelPicker.jsx';
import TeamLinkList from './TeamLinkList.jsx';
import { DEFAULT_SERVICES, withDefaults } from './services.js';
import { useToast } from './useToast.js';
import {
  CONFIDENCE_STEPS, PER_TEAM_STEPS, categoriesOfLeagues, categoryLabelOf, channelLabel, filterSuggestions, linkStats,
  loadScope, pairKey, teamLeagueList,
} from './model.js';
import './teamChannels.css';
import '../../../kit/select.css';

const NO_LINKS = Object.freeze([]);
const EMPTY_SCOPE = { sources: [], sourceNames: new Map(), categoryNames: new Map(), categories: [] };
const STATUSES = ['all', 'unlinked', 'linked', 'suggested'];
const percentOf = (score) => Math.round(score * 100);

/** Team-to-channel links of one league at a time: automatic linking, its review, and the links in order. */
export default function TeamChannelsDialog({ open, onClose, services = DEFAULT_SERVICES }) {
  const { t } = useTranslation('sports');
  const deps = withDefaults(services);
  const { linkStore, autoLinkConfigs, sportsSettings, appSettings, loadTeams, channelSearch, db, listSources } = deps;
  const enabled = sportsSettings((state) => state.enabledLeagues);
  const autoSwap = sportsSettings((state) => state.autoSwapDeadStreams);
  const eventReconnect = appSettings((state) => state.useEventBasedReconnect);
  const stallDetection = appSettings((state) => state.stallDetectionEnabled);
  const teamIndex = linkStore((state) => state.teamIndex);
  const configs = autoLinkConfigs((state) => state.configs);

  const [sportFilter, setSportFilter] = useState('all');
  const [leagueKey, setLeagueKey] = useState(null);
  const [teams, setTeams] = useState([]);
  const [teamsLoading, setTeamsLoading] = useState(false);
  const [suggestions, setSuggestions] = useState([]);
  const [expanded, setExpanded] = useState(true);
  const [accepted, setAccepted] = useState(() => new Set());
  const [minConfidence, setMinConfidence] = useState(0.7);
  const [perTeam, setPerTeam] = useState(1);
  const [status, setStatus] = useState('all');
  const [query, setQuery] = useState('');
  const [pickerTeam, setPickerTeam] = useState(null);
  const [confirmUnlink, setConfirmUnlink] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [running, setRunning] = useState(false);
  const [scope, setScope] = useState(EMPTY_SCOPE);
  const [toast, showToast] = useToast();

  useEscapeKey(onClose, { active: open && !pickerTeam && !settingsOpen && !confirmUnlink });

  const allLeagues = useMemo(() => teamLeagueList(enabled), [enabled]);
  const sportCategories = useMemo(() => categoriesOfLeagues(allLeagues), [allLeagues]);
  const leagues = sportFilter === 'all' ? allLeagues : allLeagues.filter((league) => league.category === sportFilter);
  const league = leagues.find((row) => row.key === leagueKey) ?? null;

  const pickerConfig = useMemo(
    () => (league ? autoLinkConfigs.getState().getConfig(league.key) : null),
    [league, configs, autoLinkConfigs],
  );

  useEffect(() => {
    if (open && !league && leagues.length > 0) setLeagueKey(leagues[0].key);
  }, [open, league, leagues]);

  useEffect(() => {
    if (!open) return undefined;
    let live = true;
    linkStore.getState().ensureLoaded();
    autoLinkConfigs.getState().ensureLoaded();
    loadScope({ db, listSources }).then((next) => { if (live) setScope(next); });
    return () => { live = false; };
  }, [open, linkStore, autoLinkConfigs, db, listSources]);

  const applyFilters = useCallback((config) => {
    setMinConfidence(config.minConfidence);
    setPerTeam(config.maxCandidatesPerTeam);
  }, []);

  useEffect(() => {
    if (!open || !league) return undefined;
    let live = true;
    setSuggestions([]);
    setAccepted(new Set());
    setTeams([]);
    setTeamsLoading(true);
    Promise.resolve(autoLinkConfigs.getState().ensureLoaded())
      .then(() => { if (live) applyFilters(autoLinkConfigs.getState().getConfig(league.key)); });
    Promise.resolve().then(() => loadTeams(league.key)).then(
      (list) => { if (live) setTeams(list ?? []); },
      () => { if (live) setTeams([]); },
    ).finally(() => { if (live) setTeamsLoading(false); });
    return () => { live = false; };
  }, [open, league, loadTeams, autoLinkConfigs, applyFilters]);

  if (!open) return null;

  const linksOf = (team) => (league ? teamIndex[teamKey(league.key, team.id)] ?? NO_LINKS : NO_LINKS);
  const stats = linkStats(teams, linksOf);
  const filtered = filterSuggestions(suggestions, minConfidence, perTeam);
  const suggestionOf = (team) => suggestions.find((entry) => String(entry.team.id) === String(team.id));
  const store = () => linkStore.getState();
  const hasCustom = league ? Boolean(configs[league.key]) && autoLinkConfigs.getState().hasCustomConfig(league.key) : false;
  const warnSwap = autoSwap && !eventReconnect && !stallDetection;

  const linkRow = (team, channel, score) => ({
    league_id: league.key,
    team_id: String(team.id),
    stream_id: String(channel.stream_id),
    channel_name: channelLabel(channel),
    source_id: channel.source_id,
    auto: 0,
    confidence: score,
  });
  const dropSuggestion = (team) => setSuggestions((list) => list.filter((entry) => String(entry.team.id) !== String(team.id)));

  async function runAutoLink(config) {
    if (!league) return;
    setRunning(true);
    setSuggestions([]);
    setAccepted(new Set());
    try {
      const result = await store().autoLinkLeague(league.key, config);
      if (config) applyFilters(config);
      setSuggestions(result.suggestions ?? []);
      setExpanded(true);
      if (result.autoLinked > 0) showToast(t('teamChannels.autoLinked', { count: result.autoLinked, total: result.teamCount }), 'success');
      else if ((result.suggestions ?? []).length > 0) showToast(t('teamChannels.foundMatches', { count: result.suggestions.length }), 'success');
      else showToast(t('teamChannels.noMatchingChannels'), 'info');
    } catch {
      showToast(t('teamChannels.autoLinkFailed'), 'error');
    } finally {
      setRunning(false);
    }
  }

  async function accept(suggestion, candidate, { quiet = false } = {}) {
    await store().linkTeam(linkRow(suggestion.team, candidate.channel, candidate.score));
    setAccepted((set) => new Set(set).add(pairKey(suggestion.team.id, candidate.channel.stream_id)));
    if (!quiet) showToast(t('teamChannels.linked', { team: suggestion.team.name, channel: channelLabel(candidate.channel) }), 'success');
  }

  async function acceptAll() {
    let count = 0;
    const touched = new Set();
    for (const suggestion of filtered) {
      for (const candidate of suggestion.candidates) {
        if (accepted.has(pairKey(suggestion.team.id, candidate.channel.stream_id))) continue;
        await accept(suggestion, candidate, { quiet: true });
        count += 1;
        touched.add(String(suggestion.team.id));
      }
    }
    showToast(t('teamChannels.linkedMany', { count, teams: touched.size }), 'success');
  }

  function pick(team, channel, score) {
    store().linkTeam(linkRow(team, channel, score));
    dropSuggestion(team);
    showToast(t('teamChannels.linked', { team: team.name, channel: channelLabel(channel) }), 'success');
  }

  function switchSwap(on) {
    if (on && !eventReconnect && !stallDetection) {
      showToast(t('teamChannels.swapNeedsDetection'), 'error');
      return;
    }
    sportsSettings.getState().setAutoSwapDeadStreams(on);
    showToast(on ? t('teamChannels.swapEnabled') : t('teamChannels.swapDisabled'), 'info');
  }

  const unlinkTeam = (team) => {
    store().unlinkTeam(league.key, team.id);
    showToast(t('teamChannels.unlinkedTeam', { team: team.name }), 'info');
  };
  const setPrimary = (team, link) => {
    store().setPrimaryChannel(league.key, team.id, link.stream_id);
    showToast(t('teamChannels.primarySet', { team: team.name }), 'success');
  };
  const removeLink = (team, link) => {
    store().unlinkTeamChannel(league.key, team.id, link.stream_id);
    showToast(t('teamChannels.removedChannel', { team: team.name }), 'info');
  };

  const chooseSport = (id) => {
    setSportFilter(id);
    const first = (id === 'all' ? allLeagues : allLeagues.filter((row) => row.category === id))[0];
    if (first) setLeagueKey(first.key);
  };

  const text = query.trim().toLowerCase();
  const counts = {
    all: teams.length,
    unlinked: stats.unlinked,
    linked: stats.linked,
    suggested: teams.filter((team) => suggestionOf(team)).length,
  };
  const shownTeams = teams.filter((team) => {
    const links = linksOf(team);
    if (status === 'unlinked' && links.length > 0) return false;
    if (status === 'linked' && links.length === 0) return false;
    if (status === 'suggested' && !suggestionOf(team)) return false;
    if (!text) return true;
    return [team.name, team.shortName, ...links.map((link) => link.channel_name)]
      .some((value) => String(value ?? '').toLowerCase().includes(text));
  });
  const acceptAllLabel = perTeam > 1
    ? t('teamChannels.acceptAllBackups', { count: filtered.reduce((sum, entry) => sum + entry.candidates.length, 0) })
    : `${t('teamChannels.acceptAll')} (${filtered.length})`;

  return (
    <div className="modal-backdrop tc-backdrop" role="presentation">
      <div className="modal tc-dialog" role="dialog" aria-modal="true" aria-labelledby="tc-title">
        <header className="tc-head">
          <div>
            <h2 id="tc-title">{t('teamChannels.title')}</h2>
            <p className="tc-muted">{t('teamChannels.subtitle')}</p>
          </div>
          <button type="button" className="tc-icon-btn" aria-label={t('teamChannels.close')} onClick={onClose}>✕</button>
        </header>

        <div className="tc-toolbar">
          <label className="tc-labelled inline">
            <span>{t('teamChannels.selectLeague')}</span>
            <select className="kit-select" value={league?.key ?? ''} onChange={(event) => setLeagueKey(event.target.value)}>
              {leagues.map((row) => <option key={row.key} value={row.key}>{row.name}</option>)}
            </select>
          </label>
          {sportCategories.length > 1 && (
            <div className="tc-pills">
              <button type="button" className={`tc-pill-btn${sportFilter === 'all' ? ' active' : ''}`} onClick={() => chooseSport('all')}>{t('teamChannels.all')}</button>
              {sportCategories.map((id) => (
                <button key={id} type="button" className={`tc-pill-btn${sportFilter === id ? ' active' : ''}`} onClick={() => chooseSport(id)}>{categoryName(id)}</button>
              ))}
            </div>
          )}
          <span className="tc-spacer" />
          <label className="tc-switch" title={t('teamChannels.autoSwapTooltip')}>
            <input type="checkbox" role="switch" checked={autoSwap} onChange={(event) => switchSwap(event.target.checked)} />
            <span>{t('teamChannels.autoSwap')}</span>
          </label>
        </div>
        {warnSwap && <p className="tc-warning" role="alert">{t('teamChannels.swapWarning')}</p>}

        <div className="tc-actions">
          <button type="button" className="btn-primary" disabled={running || teamsLoading || teams.length === 0} onClick={() => runAutoLink()}>
            {running ? <><span className="tc-spinner" aria-hidden="true" />{t('teamChannels.autoLinking')}</> : t('teamChannels.autoLinkTeams')}
          </button>
          <button type="button" className="tc-icon-btn gear" aria-label={t('teamChannels.autoLinkSettings')} title={t('teamChannels.autoLinkSettings')} onClick={() => setSettingsOpen(true)}>
            ⚙{hasCustom && <span className="tc-dot" />}
          </button>
          {stats.linked > 0 && (
            <button type="button" className="btn-secondary danger" onClick={() => setConfirmUnlink(true)}>{t('teamChannels.unlinkLeague')}</button>
          )}
        </div>

        <div className="tc-stats">
          <span className="tc-stats-line">{t('teamChannels.teamsLinked', { linked: stats.linked, total: stats.total })}</span>
          <span className="tc-chip linked">{`${stats.linked} ${t('teamChannels.linkedChip')}`}</span>
          {stats.backups > 0 && <span className="tc-chip backups">{t('teamChannels.backupsChip', { count: stats.backups })}</span>}
          <span className="tc-chip unlinked">{`${stats.unlinked} ${t('teamChannels.unlinkedChip')}`}</span>
          <span className="tc-percent">{`${stats.percent}%`}</span>
          <span className="tc-bar"><span className="tc-bar-fill" style={{ width: `${stats.percent}%` }} /></span>
        </div>

        {suggestions.length > 0 && (
          <section className="tc-review">
            <div className="tc-review-head">
              <button type="button" className="tc-review-toggle" aria-expanded={expanded} onClick={() => setExpanded((value) => !value)}>
                {t('teamChannels.reviewSuggestions')} <span className="tc-pill">{filtered.length}</span>
              </button>
              <select className="kit-select" aria-label={t('teamChannels.minConfidence')} value={minConfidence} onChange={(event) => setMinConfidence(Number(event.target.value))}>
                {CONFIDENCE_STEPS.map((step) => <option key={step} value={step}>{`${percentOf(step)}%+`}</option>)}
              </select>
              <select className="kit-select" aria-label={t('teamChannels.channelsPerTeam')} value={perTeam} onChange={(event) => setPerTeam(Number(event.target.value))}>
                {PER_TEAM_STEPS.map((step) => <option key={step} value={step}>{t(`teamChannels.reviewPerTeam.${step}`)}</option>)}
              </select>
              <span className="tc-spacer" />
              {filtered.length > 0 && <button type="button" className="btn-primary" onClick={acceptAll}>{acceptAllLabel}</button>}
              <button type="button" className="tc-icon-btn" aria-label={t('teamChannels.dismissSuggestions')} title={t('teamChannels.dismissSuggestions')} onClick={() => setSuggestions([])}>✕</button>
            </div>
            {expanded && filtered.length === 0 && <p className="tc-note">{t('teamChannels.noSuggestionsMatch')}</p>}
            {expanded && filtered.length > 0 && (
              <ul className="tc-suggestions">
                {filtered.map((suggestion) => (
                  <li key={suggestion.team.id} className="tc-suggestion" data-team-id={suggestion.team.id}>
                    <div className="tc-suggestion-team">
                      <TeamBadge name={suggestion.team.name} logo={suggestion.team.logo} size="small" />
                      <strong>{suggestion.team.name}</strong>
                      <span className="tc-muted">{t('teamChannels.matches', { count: suggestion.candidates.length })}</span>
                    </div>
                    <ul className="tc-candidates">
                      {suggestion.candidates.map((candidate, index) => {
                        const done = accepted.has(pairKey(suggestion.team.id, candidate.channel.stream_id));
                        const category = categoryLabelOf(candidate.channel, scope.categoryNames);
                        return (
                          <li key={candidate.channel.stream_id} className="tc-candidate">
                            <span className={`tc-role${index === 0 ? ' primary' : ''}`}>{index === 0 ? t('teamChannels.primary') : t('teamChannels.backup', { num: index })}</span>
                            <span className="tc-result-name">{channelLabel(candidate.channel)}</span>
                            <span className={`tc-score ${candidate.score >= 0.85 ? 'high' : 'medium'}`}>{`${percentOf(candidate.score)}%`}</span>
                            <span className="tc-muted">{[scope.sourceNames.get(String(candidate.channel.source_id)), category].filter(Boolean).join(' · ')}</span>
                            <span className="tc-spacer" />
                            <button type="button" className="tc-small-btn accent" disabled={done} onClick={() => accept(suggestion, candidate)}>
                              {done ? t('teamChannels.accepted') : index === 0 ? t('teamChannels.accept') : t('teamChannels.acceptAsBackup')}
                            </button>
                          </li>
                        );
                      })}
                    </ul>
                  </li>
                ))}
              </ul>
            )}
          </section>
        )}

        <div className="tc-filters">
          <div className="tc-tabs" role="tablist">
            {STATUSES.filter((id) => id !== 'suggested' || suggestions.length > 0).map((id) => (
              <button key={id} type="button" role="tab" aria-selected={status === id} className={`tc-tab${status === id ? ' active' : ''}`} onClick={() => setStatus(id)}>
                {t(`teamChannels.status.${id}`)} <span className="tc-pill">{counts[id]}</span>
              </button>
            ))}
          </div>
          <input type="search" className="tc-field" value={query} placeholder={t('teamChannels.searchTeams')} onChange={(event) => setQuery(event.target.value)} />
        </div>

        <div className="tc-teams">
          {teamsLoading && <p className="tc-note">{t('teamChannels.loadingTeams', { league: league?.name ?? '' })}</p>}
          {!teamsLoading && teams.length === 0 && <p className="tc-note">{t('teamChannels.noTeams')}</p>}
          {!teamsLoading && teams.length > 0 && shownTeams.length === 0 && <p className="tc-note">{t('teamChannels.noTeamsMatch')}</p>}
          {!teamsLoading && shownTeams.map((team) => {
            const links = linksOf(team);
            const { city, nickname } = splitTeamName(team.name);
            const best = suggestionOf(team)?.best ?? suggestionOf(team)?.candidates?.[0];
            return (
              <article key={team.id} className={`tc-team${links.length > 0 ? ' linked' : ''}`} data-team-id={team.id}>
                <div className="tc-team-head">
                  <TeamBadge name={team.name} logo={team.logo} />
                  <div className="tc-team-name">
                    {city && <span className="tc-city">{city}</span>}
                    <strong className="tc-nickname">{nickname}</strong>
                  </div>
                  <span className="tc-spacer" />
                  {links.length > 0 ? (
                    <>
                      <button type="button" className="tc-small-btn" onClick={() => setPickerTeam(team)}>{t('teamChannels.addBackup')}</button>
                      <button type="button" className="tc-icon-btn danger" title={t('teamChannels.unlinkAll')} aria-label={t('teamChannels.unlinkAll')} onClick={() => unlinkTeam(team)}>⛓</button>
                    </>
                  ) : (
                    <>
                      <button type="button" className="tc-small-btn accent" onClick={() => setPickerTeam(team)}>{t('teamChannels.linkChannel')}</button>
                      {best ? (
                        <button
                          type="button"
                          className="tc-small-btn quick"
                          title={t('teamChannels.quickLinkTooltip', { channel: channelLabel(best.channel) })}
                          onClick={() => pick(team, best.channel, best.score)}
                        >
                          {`⚡ ${t('teamChannels.quickLink')}: ${channelLabel(best.channel)} ${percentOf(best.score)}%`}
                        </button>
                      ) : <span className="tc-tag">{t('teamChannels.unlinkedTag')}</span>}
                    </>
                  )}
                </div>
                {links.length > 0 && (
                  <TeamLinkList
                    links={links}
                    sourceNames={scope.sourceNames}
                    onReorder={(ids) => store().reorderTeamLinks(league.key, team.id, ids)}
                    onSetPrimary={(link) => setPrimary(team, link)}
                    onRemove={(link) => removeLink(team, link)}
                  />
                )}
              </article>
            );
          })}
        </div>

        {toast && <div className={`tc-toast ${toast.kind}`} role="status">{toast.text}</div>}
      </div>

      {pickerTeam && league && (
        <TeamChannelPicker
          team={pickerTeam}
          leagueKey={league.key}
          links={linksOf(pickerTeam)}
          sourceNames={scope.sourceNames}
          categoryNames={scope.categoryNames}
          config={pickerConfig}
          channelSearch={channelSearch}
          onSelectChannel={pick}
          onUnlinkChannel={(link) => removeLink(pickerTeam, link)}
          onSetPrimary={(link) => setPrimary(pickerTeam, link)}
          onUnlinkAll={unlinkTeam}
          onClose={() => setPickerTeam(null)}
        />
      )}
      <AutoLinkSettingsDialog
        league={league}
        open={settingsOpen}
        onClose={() => setSettingsOpen(false)}
        onSaveAndRun={(config) => runAutoLink(config)}
        sources={scope.sources}
        categories={scope.categories}
        configStore={autoLinkConfigs}
      />
      {confirmUnlink && (
        <ConfirmDialog
          title={t('teamChannels.unlinkLeague')}
          message={t('teamChannels.unlinkLeagueQuestion')}
          confirmLabel={t('teamChannels.unlinkAll')}
          cancelLabel={t('teamChannels.cancel')}
          onCancel={() => setConfirmUnlink(false)}
          onConfirm={async () => {
            setConfirmUnlink(false);
            await store().unlinkLeague(league.key);
            showToast(t('teamChannels.unlinkedLeague'), 'info');
          }}
        />
      )}
    </div>
  );
}
