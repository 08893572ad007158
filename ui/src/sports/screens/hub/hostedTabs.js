// The hub's tabs drawn by the team and league screens and by the news,
// leaders, settings and World Cup screens, the team page and player dialog
// they open, and the team channel dialogs of the Live Now tab.
import { FavoritesTab, LeaguesTab, PlayerDialog, TeamPage } from '../teams/index.js';
import { LeadersTab, NewsTab, SportsSettingsTab, WorldCupHub } from '../more/index.js';
import { StreamSearchSettingsDialog, TeamChannelsDialog } from '../teamChannels/index.js';

export const HOSTED_TABS = Object.freeze({
  favorites: FavoritesTab,
  leagues: LeaguesTab,
  news: NewsTab,
  leaders: LeadersTab,
  settings: SportsSettingsTab,
  worldcup: WorldCupHub,
});

export const HOSTED_DIALOGS = Object.freeze({
  teamChannels: TeamChannelsDialog,
  searchSettings: StreamSearchSettingsDialog,
});

export { PlayerDialog, TeamPage };
