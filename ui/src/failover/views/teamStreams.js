// The team-streams overlay's tabs, built from the sports feature's
// team-channel links, its league list and the leagues' team lists.

const TAG = String.raw`(?:hd|fhd|4k|sd|us|uk|ca|es|fr|de|it)(?=[\s:|-]|$)`;
const LEADING_TAGS = new RegExp(String.raw`^(?:${TAG}|[\s:|-])+`, 'i');

/** A channel name without the quality and country tags in front of it ("US | HD - Lakers" → "Lakers"). */
export const stripLeadingTags = (name) => String(name ?? '').replace(LEADING_TAGS, '');

/** The first letters of a name's first two words, for a team without a logo. */
export function initials(name) {
  return String(name ?? '').trim().split(/\s+/).slice(0, 2).map((word) => word.charAt(0)).join('').toUpperCase();
}

export const TEAM_TONES = 6;

/** A stable tone for a name, so a team without a logo always gets the same colour. */
export function nameTone(name) {
  let hash = 0;
  for (const char of String(name ?? '')) hash = (hash * 31 + char.codePointAt(0)) >>> 0;
  return hash % TEAM_TONES;
}

const hasValue = (value) => value !== null && value !== undefined && value !== '';
const priorityOf = (link) => (Number.isFinite(Number(link.priority)) && hasValue(link.priority) ? Number(link.priority) : 0);

/** A link's number in its team's list: its priority, else its position. */
export const linkNumber = (link, index) => (hasValue(link.priority) ? Number(link.priority) : index);

/**
 * One tab per distinct league and team among the links of `streamId` whose
 * team has more than one link: { key, leagueId, teamId, name, logo, league, links }.
 * `teamsOf(leagueId)` answers that league's loaded team list.
 */
export function buildTeamTabs({ streamId, links, leagues = [], teamsOf = () => [] }) {
  const own = (links ?? []).filter((link) => String(link.stream_id) === String(streamId));
  const tabs = [];
  const seen = new Set();
  for (const link of own) {
    const key = `${link.league_id}\u0000${link.team_id}`;
    if (seen.has(key)) continue;
    seen.add(key);
    const teamLinks = links
      .filter((other) => other.league_id === link.league_id && other.team_id === link.team_id)
      .map((other, index) => ({ other, index }))
      .sort((a, b) => priorityOf(a.other) - priorityOf(b.other) || a.index - b.index)
      .map(({ other }) => other);
    if (teamLinks.length < 2) continue;
    const team = (teamsOf(link.league_id) ?? []).find((entry) => String(entry.id) === String(link.team_id));
    const fromChannel = stripLeadingTags(teamLinks[0].channel_name).trim();
    const league = leagues.find((entry) => entry.id === link.league_id);
    tabs.push({
      key,
      leagueId: link.league_id,
      teamId: link.team_id,
      name: team?.name || team?.shortName || fromChannel || String(link.team_id),
      logo: team?.logo || null,
      league: league?.name || String(link.league_id ?? '').toUpperCase(),
      links: teamLinks,
    });
  }
  return tabs;
}

/**
 * The overlay's view of the sports feature: all links (loaded once), the
 * league list and a league's teams.
 */
export function sportsAdapter({ useTeamLinksStore, SPORTS_LEAGUES, fetchLeagueTeams }) {
  return {
    async loadLinks() {
      await useTeamLinksStore.getState().ensureLoaded?.();
      return useTeamLinksStore.getState().links ?? [];
    },
    leagues: SPORTS_LEAGUES,
    fetchLeagueTeams,
  };
}
