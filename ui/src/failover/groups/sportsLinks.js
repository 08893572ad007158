// The sports team links that let a stream in no failover group fall back to
// the other channels linked to its team. The sports data feature supplies
// them as { isAutoSwapOn(), loadLinks() }: `isAutoSwapOn` answers the
// "auto-swap dead streams" setting, `loadLinks` every team-channel link
// (league_id, team_id, stream_id, channel_name, source_id, priority).
// Until that feature is part of the page there are none, and every team-link
// branch of the lookups stays shut; wiring it is this one assignment.
export const sportsTeamLinks = null;
