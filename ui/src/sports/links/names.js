// What a team's name is made of, for matching it against channel names:
// the place (or club stem) it starts with and the nickname after it.
import { normalizeSearchText } from '../../epg/index.js';

const CITY_LIST = [
  'San Francisco', 'Golden State', 'New England', 'Tampa Bay', 'Green Bay', 'Kansas City', 'Oklahoma City',
  'New York City', 'New York', 'New Orleans', 'Los Angeles', 'San Antonio', 'San Diego', 'San Jose', 'North Carolina',
  'South Carolina', 'West Virginia', 'Saint Louis', 'St. Louis', 'St Louis', 'Salt Lake City', 'Salt Lake',
  'Saint Paul', 'St. Paul', 'St Paul', 'Las Vegas', 'Fort Worth', 'St. Petersburg', 'Real Madrid', 'Atletico Madrid',
  'Paris Saint-Germain', 'Bayern Munich', 'Borussia Dortmund', 'Inter Milan', 'AC Milan', 'Aston Villa', 'West Ham',
  'Crystal Palace', 'Wolverhampton Wanderers', 'Arizona', 'Atlanta', 'Austin', 'Baltimore', 'Boston', 'Buffalo',
  'Carolina', 'Charlotte', 'Chicago', 'Cincinnati', 'Cleveland', 'Dallas', 'Denver', 'Detroit', 'Houston',
  'Indianapolis', 'Indiana', 'Jacksonville', 'Miami', 'Milwaukee', 'Minnesota', 'Memphis', 'Nashville', 'Oakland',
  'Orlando', 'Philadelphia', 'Phoenix', 'Pittsburgh', 'Portland', 'Sacramento', 'Seattle', 'Tennessee', 'Texas',
  'Toronto', 'Utah', 'Vancouver', 'Washington', 'Montreal', 'Calgary', 'Edmonton', 'Ottawa', 'Winnipeg', 'Vegas',
  'Columbus', 'Anaheim', 'Colorado', 'Florida', 'Flamengo', 'Palmeiras', 'Corinthians', 'Santos', 'Sao Paulo',
  'Gremio', 'Internacional', 'Manchester', 'Tottenham', 'Blackburn', 'Blackpool', 'Newcastle', 'Swindon', 'Coventry',
  'Luton', 'Cambridge', 'Rangers', 'Celtic', 'Aberdeen', 'Hibernian', 'Hearts', 'Arsenal', 'Chelsea', 'Liverpool',
  'Everton', 'Fulham', 'Brentford', 'Brighton', 'Bournemouth', 'Burnley', 'Southampton', 'Leicester', 'Leeds',
  'Watford', 'Norwich', 'Juventus', 'Napoli', 'Roma', 'Lazio', 'Fiorentina', 'Atalanta', 'Bologna', 'Torino',
  'Barcelona', 'Sevilla', 'Valencia', 'Villarreal', 'Betis', 'Sociedad', 'Bilbao', 'Monaco', 'Lyon', 'Marseille',
  'Lille', 'Nice', 'Rennes', 'Lens', 'Leipzig', 'Leverkusen', 'Frankfurt', 'Stuttgart', 'Wolfsburg', 'Freiburg',
  'Hoffenheim', 'Gold Coast', 'Port Adelaide', 'West Coast', 'North Melbourne', 'Greater Western Sydney', 'St Kilda',
  'Adelaide', 'Brisbane', 'Fremantle', 'Geelong', 'Hawthorn', 'Collingwood', 'Essendon', 'Richmond', 'Sydney',
  'Carlton',
];

/** Place and club-stem names, longest first (a stable sort keeps the list order among equals). */
export const TEAM_CITY_PREFIXES = Object.freeze([...CITY_LIST].sort((a, b) => b.length - a.length));

/** Words a channel name carries besides the team's. */
export const CHANNEL_NOISE_WORDS = Object.freeze([
  'hd', 'fhd', 'uhd', '4k', '8k', 'sd', 'tv', 'ch', 'channel', 'net', 'network', 'us', 'usa', 'uk', 'live', 'premium',
  'feed', 'stream', 'sports', 'sport',
]);
const NOISE = new Set(CHANNEL_NOISE_WORDS);

/** A text as names are compared: lower case, accents removed, "ё" as "е", trimmed. */
export const matchText = (text) => normalizeSearchText(text ?? '');

/** The first prefix the name starts with, followed by a blank and something more; null when none. */
const CITY_HEADS = TEAM_CITY_PREFIXES.map((city) => [city, `${city.toLowerCase()} `]);

function cityPrefix(trimmed) {
  const lower = trimmed.toLowerCase();
  for (const [city, head] of CITY_HEADS) {
    if (lower.startsWith(head) && trimmed.slice(head.length).trim() !== '') {
      return { city, nickname: trimmed.slice(head.length).trim() };
    }
  }
  return null;
}

/** City and nickname of a team name: a known prefix, else everything before the last word. */
export function splitTeamName(name) {
  const trimmed = String(name ?? '').trim();
  const known = cityPrefix(trimmed);
  if (known) return known;
  const blank = trimmed.lastIndexOf(' ');
  if (blank < 0) return { city: '', nickname: trimmed };
  return { city: trimmed.slice(0, blank).trim(), nickname: trimmed.slice(blank + 1) };
}

/** The name after a known place prefix, else the whole name. */
export function teamNickname(name) {
  const trimmed = String(name ?? '').trim();
  return cityPrefix(trimmed)?.nickname ?? trimmed;
}

const words = (text, min) => text.split(/\s+/).filter((word) => word.length >= min);

/** The match terms of a team name: city words, nickname words, and both. */
export function teamTerms(name) {
  const nick = teamNickname(name);
  let nickname = words(matchText(nick || name), 3);
  if (nickname.length === 1 && nickname[0].length < 4) nickname = [];
  const { city } = splitTeamName(name);
  const cityTerms = city ? words(matchText(city), 2) : [];
  return { city: cityTerms, nickname, full: [...cityTerms, ...nickname] };
}

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** A test whether a text holds the term as a whole piece, bounded by non-alphanumerics or its ends. */
export function termTest(term) {
  if (!term) return () => false;
  const lower = term.toLowerCase();
  const pattern = new RegExp(`(?:^|[^a-z0-9])${escapeRegExp(term)}(?:$|[^a-z0-9])`, 'i');
  // The plain search first: league-wide suggestions test every channel against every team and place.
  return (text) => text.toLowerCase().includes(lower) && pattern.test(text);
}

/** A test whether a text holds every term of a non-empty list. */
export function termsTest(terms) {
  const tests = terms.map(termTest);
  return (text) => tests.length > 0 && tests.every((test) => test(text));
}

/** The words of the text beyond the terms and the usual channel noise. */
export function extraWords(text, terms) {
  const known = new Set(terms);
  return text.split(/\s+/)
    .map((word) => word.replace(/[^a-z0-9]/gi, '').toLowerCase())
    .filter((word) => word && !known.has(word) && !NOISE.has(word)).length;
}

const CITY_WORDS = TEAM_CITY_PREFIXES.map((city) => {
  const text = matchText(city);
  return { text, holds: termsTest(text.split(/\s+/).filter(Boolean)), inName: termTest(text) };
});

/**
 * A test whether a text names a known place other than the team's own. A
 * place the team's name holds is its own, whether it is the city the name
 * starts with or a part of the name beyond it ("Real Madrid", the "Rangers"
 * of "Texas Rangers").
 */
export function otherCityTest(teamName, cityTerms) {
  const own = cityTerms.join(' ');
  const name = matchText(teamName);
  const others = CITY_WORDS.filter((city) => city.text !== own && !own.includes(city.text) && !city.inName(name));
  return (text) => others.some((city) => city.holds(text));
}
