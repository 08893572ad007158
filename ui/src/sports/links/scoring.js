// How well a channel's name fits a team: exact names first, then names that
// hold the team's city and nickname, then the nickname alone. A channel that
// names another place, or a fixture, is someone else's.
import { extraWords, matchText, otherCityTest, teamTerms, termsTest } from './names.js';

const FIXTURE = /(?:^|[^a-z0-9])(?:vs|versus|at)(?:$|[^a-z0-9])/;
// Scores are sums of decimal steps; a gap of exactly 0.2 must count as 0.2.
const EPSILON = 1e-9;

const candidate = (channel, score, reason, matchedTerm) => ({ channel, score, reason, matchedTerm });

/** The text of N or L that the test finds every term in, N first; '' when neither. */
const holder = (n, l, holds) => (holds(n) ? n : holds(l) ? l : '');

/**
 * The scorer of one team: (channel, its name and alias as matching text) ->
 * candidate or null. A search that scores many channels builds it once.
 */
export function teamScorer(team, config) {
  const mode = config?.matchMode || 'both';
  const name = team?.name ?? '';
  const t = matchText(team?.name);
  const s = matchText(team?.shortName);
  const terms = teamTerms(name);
  const holdsFull = termsTest(terms.full);
  const holdsNickname = termsTest(terms.nickname);
  const namesOtherCity = otherCityTest(name, terms.city);
  const nicknameTerm = terms.nickname.join(' ');
  const nicknameBase = terms.nickname.length === 1 && terms.nickname[0].length >= 4 ? 0.85 : 0.72;

  return (channel, n, l) => {
    if (t && n === t) return candidate(channel, 1, 'name', name);
    if (t && l && l === t) return candidate(channel, 0.98, 'alias', name);
    if (s && (n === s || l === s)) return candidate(channel, 0.95, 'name', team.shortName);

    const full = holder(n, l, holdsFull);

    if (mode === 'full') {
      if (terms.city.length > 0 && !full) return null;
      const h = full || holder(n, l, holdsNickname);
      if (!h || namesOtherCity(h)) return null;
      const base = full ? 0.95 : 0.88;
      const extra = extraWords(h, terms.full);
      let score;
      if (extra <= 1) score = Math.min(0.98, base + 0.03);
      else if (extra === 2) score = Math.max(0.75, base - 0.1);
      else score = Math.max(0.55, base - 0.25);
      return candidate(channel, score, full ? 'name' : 'nickname', name);
    }

    if (full) {
      if (namesOtherCity(full)) return null;
      const extra = extraWords(full, terms.full);
      return candidate(channel, extra <= 1 ? 0.98 : extra === 2 ? 0.88 : 0.75, 'name', name);
    }

    const h = holder(n, l, holdsNickname);
    if (!h) return null;
    if (mode === 'both' && terms.city.length > 0 && namesOtherCity(h)) return null;
    if (FIXTURE.test(h) || h.includes('@')) return candidate(channel, 0.3, 'nickname', nicknameTerm);
    const extra = extraWords(h, terms.nickname);
    let score;
    if (extra <= 1) score = Math.min(0.92, nicknameBase + 0.04);
    else if (extra === 2) score = Math.max(0.58, nicknameBase - 0.16);
    else score = Math.max(0.4, nicknameBase - 0.32);
    return candidate(channel, score, 'nickname', nicknameTerm);
  };
}

/** A channel's name and alias as matching text, worked out once per channel. */
export const channelTexts = (channel) => [matchText(channel?.name), matchText(channel?.alias)];

/** One candidate for this channel and team, or null. */
export function scoreChannelForTeam(channel, team, config) {
  return teamScorer(team, config)(channel, ...channelTexts(channel));
}

/** Whether the best of these candidates (best first) is sure enough to link without asking. */
export function shouldAutoAssign(candidates) {
  const [best, second] = candidates ?? [];
  if (!best) return false;
  if (best.score >= 0.95) return true;
  return best.score >= 0.82 && (!second || best.score - second.score >= 0.2 - EPSILON);
}
