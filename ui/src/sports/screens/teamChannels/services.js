// What the team channel screens read and write, gathered so a caller (or a
// test) can hand in its own stores.
import { useSettingsStore } from '../../../settings/index.js';
import { loadLeagueTeams } from '../../client/index.js';
import { useTeamChannelLinksStore } from '../../links/linkStore.js';
import { useLeagueAutoLinkConfigStore } from '../../links/autoLinkConfig.js';
import { channelSearch } from '../../links/candidates.js';
import { useSportsSettingsStore } from '../../settings/index.js';
import { useSportsSearchConfigStore } from '../../streams/searchConfig.js';

export const DEFAULT_SERVICES = Object.freeze({
  linkStore: useTeamChannelLinksStore,
  autoLinkConfigs: useLeagueAutoLinkConfigStore,
  searchConfigs: useSportsSearchConfigStore,
  sportsSettings: useSportsSettingsStore,
  appSettings: useSettingsStore,
  loadTeams: loadLeagueTeams,
  channelSearch,
  db: undefined,
  listSources: undefined,
});

export const withDefaults = (services) => ({ ...DEFAULT_SERVICES, ...services });
