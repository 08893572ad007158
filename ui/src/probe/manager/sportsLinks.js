// Channels linked to sports teams. The links live in the library; the league
// names, the enabled leagues and the write of a team's order belong to the
// sports feature, reached through SPORTS. Set to null, the "sports-linked"
// scope and the team sort are hidden.

import { db } from '../../library/index.js';
import { SPORTS_LEAGUES, useSportsSettingsStore, useTeamChannelLinksStore } from '../../sports/index.js';
import { sortPlanOf } from './qualitySort.js';

const SPORTS = {
  enabledLeagues: () => useSportsSettingsStore.getState().enabledLeagues,
  leagueName: (id) => SPORTS_LEAGUES.find((league) => league.id === id)?.name,
  reorderTeamLinks: (leagueId, teamId, streamIds) =>
    useTeamChannelLinksStore.getState().reorderTeamLinks(leagueId, teamId, streamIds),
};

/** The team-link reader over `query` and the sports feature's `sports` seam. */
export function createSportsLinks(query, sports) {
  const leagueIds = async () => {
    const enabled = new Set(sports.enabledLeagues() ?? []);
    const rows = await query('SELECT DISTINCT league_id FROM team_channel_links WHERE league_id IS NOT NULL ORDER BY league_id');
    return rows.map((row) => row.league_id).filter((id) => enabled.size === 0 || enabled.has(id));
  };
  const links = async (league) => {
    const where = league && league !== 'all' ? ' AND l.league_id = ?' : '';
    return query(`SELECT l.league_id, l.team_id, l.stream_id, COALESCE(c.name, l.channel_name) AS name
      FROM team_channel_links l LEFT JOIN channels c ON c.stream_id = l.stream_id
      WHERE l.stream_id IS NOT NULL AND l.stream_id <> ''${where}
      ORDER BY l.league_id, l.team_id, COALESCE(l.priority, 0), l.rowid`, where ? [league] : []);
  };
  return {
    async leagues() {
      return (await leagueIds()).map((id) => ({ id, name: sports.leagueName(id) || id }));
    },
    async streamIds(league) {
      return (await links(league)).map((link) => link.stream_id);
    },
    async buildSortPlan(mode, league) {
      const [rows, metadata] = await Promise.all([links(league), query('SELECT * FROM channelMetadata')]);
      return sortPlanOf(rows, metadata, mode, (link) => ({
        key: `${link.league_id}\n${link.team_id}`, label: `${link.league_id} · ${link.team_id}`,
        leagueId: link.league_id, teamId: link.team_id,
      }));
    },
    async applySortPlan(plan) {
      for (const group of plan) {
        await sports.reorderTeamLinks(group.leagueId, group.teamId, group.channels.map((channel) => channel.streamId));
      }
    },
  };
}

export const sportsLinks = SPORTS ? createSportsLinks((sql, values) => db.query(sql, values), SPORTS) : null;
