// The live sports overlays' rules: which games show, how fast the ticker
// runs, the hidden games, the screens a channel can go to and a team's slots.
import { SPORTS_LEAGUES, isLiveOrStarted } from '../../sports/index.js';

export const HIDDEN_EVENTS_KEY = 'kemra_hidden_sports_events';
export const SECONDS_PER_TICKER_ITEM = 4;
// The items must overflow the track by more than this before the track runs.
export const TICKER_SLACK_PX = 24;

/** The games under way: live, or scheduled with their start passed. */
export const liveGames = (events, now = Date.now()) => (events ?? []).filter((event) => isLiveOrStarted(event, now));

/** One pass of a running ticker: four seconds an item, at least four. */
export const tickerPassSeconds = (count) => Math.max(SECONDS_PER_TICKER_ITEM, count * SECONDS_PER_TICKER_ITEM);

/** Whether the items run as a ticker: wider than the track plus the slack. */
export const tickerRuns = (itemsWidth, trackWidth) => itemsWidth > trackWidth + TICKER_SLACK_PX;

/** The hidden game ids; unreadable content counts as none. */
export function readHiddenEvents(storage = globalThis.localStorage) {
  try {
    const value = JSON.parse(storage?.getItem(HIDDEN_EVENTS_KEY) ?? '[]');
    return Array.isArray(value) ? value.map(String) : [];
  } catch {
    return [];
  }
}

/** Stores the hidden ids; an empty list deletes the key. */
export function writeHiddenEvents(ids, storage = globalThis.localStorage) {
  try {
    if (ids.length === 0) storage?.removeItem(HIDDEN_EVENTS_KEY);
    else storage?.setItem(HIDDEN_EVENTS_KEY, JSON.stringify(ids));
  } catch {
    // hidden for this page only
  }
}

const SCREENS = { pip: [2], sbs: [2], '2x2': [2, 3, 4], bigbottom: [2, 3, 4] };

/**
 * Where a channel can be sent in a multiview layout: the main player (1) and the layout's other screens, each
 * {screen, channelName} with the name of what plays there (`mainName`, `slots` [{slot, channelName}]).
 */
export function screenTargets(layout, { mainName = '', slots = [] } = {}) {
  const playing = new Map(slots.map((slot) => [Number(slot.id), slot.channelName || '']));
  return [
    { screen: 1, channelName: mainName || '' },
    ...(SCREENS[layout] ?? []).map((screen) => ({ screen, channelName: playing.get(screen) ?? '' })),
  ];
}

/**
 * A team's slots for linking `streamId`: each link in priority order (the channel's own one marked `own`), and
 * a last empty slot when the channel is not linked yet.
 */
export function teamSlots(links, streamId) {
  const own = String(streamId ?? '');
  const slots = links.map((link, index) => ({ index, link, own: String(link.stream_id) === own }));
  return slots.some((slot) => slot.own) ? slots : [...slots, { index: slots.length, link: null, own: false }];
}

const SPORT_ORDER = ['football', 'basketball', 'baseball', 'hockey', 'soccer', 'rugby', 'rugby-league', 'australian-football'];
const sportRank = (sport) => {
  const at = SPORT_ORDER.indexOf(sport);
  return at === -1 ? SPORT_ORDER.length : at;
};

/** The leagues to link in, grouped by sport in the sports' order: the enabled ones, or all when none is. */
export function linkLeagueGroups(enabledIds) {
  const wanted = new Set((enabledIds ?? []).map(String));
  const leagues = wanted.size > 0 ? SPORTS_LEAGUES.filter((league) => wanted.has(league.id)) : SPORTS_LEAGUES;
  const groups = new Map();
  for (const league of leagues) {
    if (!groups.has(league.sport)) groups.set(league.sport, []);
    groups.get(league.sport).push(league);
  }
  return [...groups.entries()].map(([sport, list]) => ({ sport, leagues: list }))
    .sort((a, b) => sportRank(a.sport) - sportRank(b.sport));
}

