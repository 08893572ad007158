// The team screens of the sports hub: the Favourites and Leagues tabs, the
// team page and the player dialog.
import './teams.css';

export { default as FavoritesTab } from './FavoritesTab.jsx';
export { default as LeaguesTab } from './LeaguesTab.jsx';
export { default as TeamPage } from './TeamPage.jsx';
export { default as PlayerDialog } from './PlayerDialog.jsx';
