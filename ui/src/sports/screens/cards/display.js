// Small display helpers of the sports screens: colours and letters drawn from
// a name, and the short texts a game card shows under its score.

/** The name's hash: for each UTF-16 unit, code + (hash << 5 as signed 32-bit) - hash, from 0. */
export function nameHash(text) {
  const value = String(text ?? '');
  let hash = 0;
  for (let i = 0; i < value.length; i += 1) hash = value.charCodeAt(i) + ((hash << 5) - hash);
  return hash;
}

const hueOf = (text) => Math.abs(nameHash(text)) % 360;

/** The background of a team's letter circle: the name's hue at 60 % saturation and 45 % lightness. */
export const teamColour = (name) => `hsl(${hueOf(name)}, 60%, 45%)`;

/** The colour a failover page gives a name: its hue at 65 % saturation and 40 % lightness. */
export const nameHueColour = (text) => `hsl(${hueOf(text)} 65% 40%)`;

/** The first character of each of the first two words, in upper case. */
export function nameInitials(text) {
  return String(text ?? '').trim().split(/\s+/).filter(Boolean).slice(0, 2)
    .map((word) => word[0].toUpperCase()).join('');
}

function ordinal(n) {
  return `${n}${{ 1: 'st', 2: 'nd', 3: 'rd' }[n] ?? 'th'}`;
}

function hockeyPeriod(n) {
  if (n >= 1 && n <= 3) return ordinal(n);
  if (n === 4) return 'OT';
  if (n === 5) return 'SO';
  return n >= 6 ? `${n - 3}OT` : '-';
}

/**
 * The text under a started game's score, by sport: quarters, innings or
 * periods with the clock; soccer the clock; other sports the clock, else the
 * live or final word. Empty for a scheduled game.
 */
export function cardStatusText(event, words = { live: 'LIVE', final: 'FINAL' }) {
  if (!event || event.status === 'scheduled') return '';
  const clock = event.timeElapsed;
  const withClock = (text) => (clock ? `${text} · ${clock}` : text);
  const period = Number.parseInt(event.period, 10);
  switch (String(event.league?.sport ?? '').toLowerCase()) {
    case 'football':
    case 'basketball':
      return withClock(`Q${event.period || '-'}`);
    case 'baseball':
      return withClock(period > 0 ? ordinal(period) : '-');
    case 'hockey':
      return withClock(period > 0 ? hockeyPeriod(period) : '-');
    case 'soccer':
      return clock || '';
    default:
      if (clock) return clock;
      return event.status === 'live' ? words.live : words.final;
  }
}

/** "home", "away" or null: the side ahead in a live or finished game (a missing score counts 0). */
export function winningSide(event) {
  if (!event || (event.status !== 'live' && event.status !== 'finished')) return null;
  const home = event.homeScore ?? 0;
  const away = event.awayScore ?? 0;
  if (home === away) return null;
  return home > away ? 'home' : 'away';
}

/** Everything of an event a card draws: the card draws again only when this text changes. */
export function cardSignature(event) {
  const side = (team) => [team?.name, team?.shortName, team?.logo];
  const start = new Date(event?.startTime).getTime();
  const matches = Array.isArray(event?.matches) ? event.matches.map((match) => JSON.stringify(match)).join('|') : '';
  return JSON.stringify([
    event?.id, event?.status, event?.homeScore, event?.awayScore, event?.period, event?.timeElapsed,
    event?.league?.id, event?.league?.name, side(event?.homeTeam), side(event?.awayTeam),
    Number.isNaN(start) ? null : start, event?.title, event?.venue,
    (event?.channels ?? []).map((channel) => channel?.name).join(','), matches,
  ]);
}

/** "under", "over" or "even": how a golf score reads against par. */
export function parClass(score) {
  const text = String(score ?? '');
  if (text.startsWith('-')) return 'under';
  if (text.startsWith('+')) return 'over';
  return 'even';
}

/** Which body a game's card and details take: a fight card, race, golf or tennis shape, else a team game. */
export function eventShape(event) {
  const league = event?.league?.id;
  const hasMatches = Array.isArray(event?.matches);
  if (hasMatches && league === 'ufc') return 'fight';
  if (hasMatches && ['f1', 'nascar', 'indycar'].includes(league)) return 'race';
  if (hasMatches && ['pga', 'lpga'].includes(league)) return 'golf';
  if (hasMatches && ['atp', 'wta'].includes(league)) return 'tennis';
  return 'team';
}

