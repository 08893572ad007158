// One team of a league's team list.

/** The first logo's address of a service team object, else its "logo". */
export function firstLogo(team) {
  const logos = Array.isArray(team?.logos) ? team.logos : [];
  return logos[0]?.href ?? team?.logo ?? undefined;
}

/** A `LeagueTeam` from the service's team object. */
export function toLeagueTeam(team, leagueKey) {
  return {
    id: team.id === undefined || team.id === null ? '' : String(team.id),
    name: team.displayName ?? '',
    shortName: team.shortDisplayName ?? team.abbreviation ?? '',
    logo: firstLogo(team),
    leagueId: leagueKey,
    location: team.location,
    abbreviation: team.abbreviation,
    color: team.color,
    alternateColor: team.alternateColor,
    standingSummary: team.standingSummary,
  };
}
