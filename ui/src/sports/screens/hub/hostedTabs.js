// The hub's tabs drawn by the team and league screens and by the news,
// leaders, settings and World Cup screens, and the team channel dialogs of
// the Live Now tab; one without its screen yet shows the hub's placeholder
// (a dialog: no button).
export const HOSTED_TABS = Object.freeze({
  favorites: null,
  leagues: null,
  news: null,
  leaders: null,
  settings: null,
  worldcup: null,
});

export const HOSTED_DIALOGS = Object.freeze({
  teamChannels: null,
  searchSettings: null,
});
