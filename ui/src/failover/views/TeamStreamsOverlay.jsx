import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../settings/store.js';
import { buildTeamTabs, initials, linkNumber, nameTone } from './teamStreams.js';
import { sports as sportsFeature } from './sportsSource.js';
import { isChannelStream, readChannelRow, readChannelRows, useSourceNames } from './viewData.js';
import { minimalChannel } from './operations.js';
import { DROPDOWN_WIDTH, useDropdown } from './dropdown.js';
import { OVERLAY_PLAY_ARGS } from './FailoverGroupOverlay.jsx';
import StreamRow from './StreamRow.jsx';
import { TeamIcon } from './icons.jsx';
import './failoverViews.css';

/** The current stream's teams with more than one linked channel, with those channels' rows. */
function useTeamTabs(streamId, sports) {
  const [state, setState] = useState(null);
  useEffect(() => {
    let live = true;
    setState(null);
    if (!sports || !isChannelStream(streamId)) return undefined;
    (async () => {
      const links = await sports.loadLinks();
      const leagueIds = [...new Set(links.filter((link) => String(link.stream_id) === String(streamId)).map((link) => link.league_id))];
      const teams = new Map(await Promise.all(leagueIds.map(async (id) => [id, await sports.fetchLeagueTeams(id).catch(() => [])])));
      const tabs = buildTeamTabs({ streamId, links, leagues: sports.leagues ?? [], teamsOf: (id) => teams.get(id) });
      if (tabs.length === 0) return null;
      const ids = [...new Set(tabs.flatMap((tab) => tab.links.map((link) => String(link.stream_id))))];
      const rows = await readChannelRows(ids).catch(() => new Map());
      return { tabs, rows };
    })().catch(() => null).then((next) => {
      if (live) setState(next);
    });
    return () => { live = false; };
  }, [streamId, sports]);
  return state;
}

function TeamLogo({ name, logo }) {
  if (logo) return <img className="fo-team-logo" src={logo} alt="" />;
  return <span className={`fo-team-logo fo-team-initials fo-team-tone-${nameTone(name)}`}>{initials(name)}</span>;
}

/**
 * The other channels linked to the current stream's team, as a bar button
 * beside the failover overlay; one tab per team when the stream carries
 * several. Hidden while the sports feature is absent or no team has more
 * than one link.
 */
export default function TeamStreamsOverlay({ channel, onPlay, cleanDesign = true, showSource, Badge = null, sports = sportsFeature }) {
  const { t } = useTranslation('settings');
  const showSourceSetting = useSettingsStore((s) => s.failoverGroupShowSource);
  const withSource = showSource ?? Boolean(showSourceSetting);
  const streamId = channel?.stream_id ?? null;
  const data = useTeamTabs(streamId, sports);
  const [tabKey, setTabKey] = useState(null);
  const dropdown = useDropdown();
  const sourceNames = useSourceNames(withSource && dropdown.open);

  if (!data) return null;
  const tab = data.tabs.find((entry) => entry.key === tabKey) ?? data.tabs[0];
  const count = tab.links.length;

  const rowOf = (link) => data.rows.get(String(link.stream_id)) ?? null;
  const pick = async (link) => {
    if (String(link.stream_id) === String(streamId)) return;
    dropdown.close();
    const row = rowOf(link) ?? await readChannelRow(link.stream_id).catch(() => null);
    onPlay?.(row ?? minimalChannel({ ...link, name: link.channel_name }), ...OVERLAY_PLAY_ARGS);
  };

  const panel = dropdown.open && dropdown.position && createPortal(
    <div ref={dropdown.panelRef} className={`fo-dropdown${cleanDesign ? ' fo-clean' : ''}`}
      style={{ ...dropdown.position, width: DROPDOWN_WIDTH }} role="dialog" aria-label={tab.name}>
      <header className="fo-head">
        <TeamLogo name={tab.name} logo={tab.logo} />
        <span className="fo-head-titles">
          <strong className="fo-head-name">{tab.name}</strong>
          <span className="fo-head-sub">
            <span className="fo-league">{tab.league}</span>
            {t('failover.teamConnected', { count })}
          </span>
        </span>
      </header>
      {data.tabs.length > 1 && (
        <div className="fo-tabs" role="tablist">
          {data.tabs.map((entry) => (
            <button key={entry.key} type="button" role="tab" aria-selected={entry.key === tab.key}
              className={`fo-tab${entry.key === tab.key ? ' fo-tab-active' : ''}`} onClick={() => setTabKey(entry.key)}>
              {t('failover.teamTab', { name: entry.name, count: entry.links.length })}
            </button>
          ))}
        </div>
      )}
      <ul className="fo-list">
        {tab.links.map((link, index) => {
          const row = rowOf(link);
          return (
            <li key={String(link.stream_id)} className="fo-item">
              <StreamRow
                streamId={link.stream_id}
                name={row?.alias || row?.name || link.channel_name || String(link.stream_id)}
                logo={row?.stream_icon}
                sourceName={withSource ? (sourceNames.get(String(row?.source_id ?? link.source_id)) || null) : null}
                num={linkNumber(link, index)}
                playing={String(link.stream_id) === String(streamId)}
                onPick={() => pick(link)}
                Badge={Badge}
                badgePlace="sports"
              />
            </li>
          );
        })}
      </ul>
    </div>,
    document.body,
  );

  return (
    <div className={`fo-widget fo-place-bar${cleanDesign ? ' fo-clean' : ''}`}>
      <button
        ref={dropdown.buttonRef}
        type="button"
        className={`fo-button${dropdown.open ? ' fo-button-open' : ''}`}
        title={t('failover.teamTooltip', { team: tab.name, count })}
        aria-label={t('failover.teamTooltip', { team: tab.name, count })}
        aria-expanded={dropdown.open}
        onClick={() => dropdown.setOpen((open) => !open)}
      >
        <TeamIcon />
        <span className="fo-count">{count}</span>
      </button>
      {panel}
    </div>
  );
}
