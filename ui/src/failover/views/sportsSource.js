// The sports feature's team-channel links, league list and team lists, which
// the team-streams overlay shows.
import { SPORTS_LEAGUES, loadLeagueTeams, useTeamChannelLinksStore } from '../../sports/index.js';
import { sportsAdapter } from './teamStreams.js';

export const sports = sportsAdapter({ useTeamLinksStore: useTeamChannelLinksStore, SPORTS_LEAGUES, fetchLeagueTeams: loadLeagueTeams });
