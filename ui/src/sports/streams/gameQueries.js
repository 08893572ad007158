// The texts a game is searched by: team cities and nicknames in both orders,
// a college's school names, or an individual sport's event title.
import { TEAM_CITY_PREFIXES, splitTeamName, teamNickname } from '../links/names.js';

export const CLUB_PREFIXES = Object.freeze([
  'Sporting', 'Real', 'Inter', 'FC', 'CF', 'SC', 'AC', 'AS', 'AFC', 'SS', 'BSC', 'US', 'Borussia', 'Bayern', 'Atletico',
  'Athletic', 'Club', 'CD', 'Racing', 'Deportivo', 'Dynamo', 'Dinamo', 'Lokomotiv', 'CSKA', 'Red Bull', 'Red Bulls',
  'United', 'City',
]);

const SCHOOLS = [
  'North Carolina', 'South Carolina', 'Florida State', 'Ohio State', 'Penn State', 'Michigan State', 'Oklahoma State',
  'Oregon State', 'Washington State', 'Kansas State', 'Arizona State', 'Colorado State', 'San Diego State',
  'San Jose State', 'Fresno State', 'Boise State', 'Utah State', 'New Mexico State', 'Texas A&M', 'Texas Tech',
  'Notre Dame', 'Ole Miss', 'Wake Forest', 'Boston College', 'Georgia Tech', 'Virginia Tech', 'West Virginia',
  'East Carolina', 'Western Kentucky', 'Southern Miss', 'Alabama', 'Georgia', 'Michigan', 'Ohio', 'Texas', 'Florida',
  'Tennessee', 'LSU', 'Auburn', 'Clemson', 'Oklahoma', 'Oregon', 'Washington', 'Utah', 'USC', 'UCLA', 'Miami',
  'Kentucky', 'Arkansas', 'Missouri', 'Wisconsin', 'Iowa', 'Nebraska', 'Minnesota', 'Indiana', 'Illinois', 'Purdue',
  'Stanford', 'California', 'Colorado', 'Arizona', 'Baylor', 'TCU', 'BYU', 'Houston', 'Cincinnati', 'UCF', 'Memphis',
];

/** College school names, longest first (stable among equal lengths). */
export const COLLEGE_SCHOOL_NAMES = Object.freeze([...SCHOOLS].sort((a, b) => b.length - a.length));

export const COLLEGE_LEAGUES = Object.freeze([
  'mens-college-basketball', 'womens-college-basketball', 'college-football', 'college-baseball', 'college-softball',
]);
export const INDIVIDUAL_SPORT_LEAGUES = Object.freeze(['ufc', 'f1', 'nascar', 'indycar', 'pga', 'lpga', 'atp', 'wta']);

const CORE_STOP_WORDS = new Set(['fc', 'cf', 'sc', 'the', 'club', 'united', 'city']);
const CLUB_MARKS = /\b(?:fc|cf|sc)\b/gi;

/** A search text with "_", "-" and "." as blanks and white space collapsed. */
export const cleanSearchText = (text) => String(text ?? '').replace(/[_.-]+/g, ' ').replace(/\s+/g, ' ').trim();

const startsWithWord = (text, head) => text.toLowerCase().startsWith(`${head.toLowerCase()} `);

function cityAndNickname(fullName) {
  const lower = fullName.toLowerCase();
  for (const city of TEAM_CITY_PREFIXES) {
    if (lower === city.toLowerCase()) return { city, nickname: '' };
    if (startsWithWord(fullName, city)) return { city, nickname: fullName.slice(city.length).trim() };
  }
  for (const prefix of CLUB_PREFIXES) {
    if (!startsWithWord(fullName, prefix)) continue;
    const rest = fullName.slice(prefix.length).trim();
    const city = TEAM_CITY_PREFIXES.find((entry) => rest.toLowerCase().startsWith(entry.toLowerCase()));
    if (city) return { city, nickname: [prefix, rest.slice(city.length).trim()].filter(Boolean).join(' ') };
  }
  return splitTeamName(fullName);
}

/** Full name, city, nickname and the words that carry the name. */
export function analyseTeamName(name) {
  const fullName = cleanSearchText(name);
  const { city, nickname: raw } = cityAndNickname(fullName);
  const stripped = raw.replace(CLUB_MARKS, ' ').replace(/\s+/g, ' ').trim();
  const coreTerms = fullName.split(' ').filter((word) => {
    const plain = word.toLowerCase().replace(/[^a-z0-9]/g, '');
    return plain.length >= 3 && !CORE_STOP_WORDS.has(plain);
  });
  return { fullName, city, nickname: stripped || raw, coreTerms };
}

/** The school part of a college team's name. */
export function collegeSchoolName(name) {
  const plain = String(name ?? '').replace(/\([^)]*\)/g, '').replace(/\s{2,}/g, ' ').trim();
  const lower = plain.toLowerCase();
  const school = COLLEGE_SCHOOL_NAMES.find((entry) => lower === entry.toLowerCase() || startsWithWord(plain, entry));
  if (school) return school;
  const words = plain.split(' ');
  return words.length <= 1 ? plain : words.slice(0, -1).join(' ');
}

const isCollege = (league) => COLLEGE_LEAGUES.includes(league);
const titleOf = (league, title) => (INDIVIDUAL_SPORT_LEAGUES.includes(league) ? String(title ?? '').trim() : '');

/** The search texts of a game, best first. */
export function gameSearchQueries(home, away, league, title) {
  const eventTitle = titleOf(league, title);
  if (eventTitle) return [eventTitle];
  if (isCollege(league)) {
    const h = collegeSchoolName(home);
    const a = collegeSchoolName(away);
    const texts = [`${h} ${a}`, `${a} ${h}`, `${home ?? ''} ${away ?? ''}`].map((text) => text.trim());
    return texts.filter((text, i) => text && texts.indexOf(text) === i);
  }
  const h = analyseTeamName(home);
  const a = analyseTeamName(away);
  const pairs = [
    [h.city, a.city], [a.city, h.city],
    [h.nickname, a.nickname], [a.nickname, h.nickname],
    [h.city, a.nickname], [a.city, h.nickname],
    [teamNickname(h.fullName), teamNickname(a.fullName)], [teamNickname(a.fullName), teamNickname(h.fullName)],
    [h.coreTerms.join(' '), a.coreTerms.join(' ')],
  ];
  const kept = [];
  const seen = new Set();
  for (const [first, second] of pairs) {
    if (!first || !second) continue;
    const text = cleanSearchText(`${first} ${second}`);
    if (text.length < 2 || seen.has(text.toLowerCase())) continue;
    seen.add(text.toLowerCase());
    kept.push(text);
  }
  return kept.length > 0 ? kept : [`${h.fullName} ${a.fullName}`.trim()];
}

/** One short text to search the guide for this game. */
export function gameSearchLabel(home, away, league, title) {
  const eventTitle = titleOf(league, title);
  if (eventTitle) return eventTitle;
  if (!away) {
    const h = analyseTeamName(home);
    return h.city || h.nickname || teamNickname(home);
  }
  if (isCollege(league)) return `${collegeSchoolName(home)} ${collegeSchoolName(away)}`;
  return gameSearchQueries(home, away, league, title)[0] || `${teamNickname(home)} ${teamNickname(away)}`.trim();
}
