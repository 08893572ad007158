// Teams tied to live channels: priority 0 is a team's primary channel, the
// others are its backups in order. Every write of a team's links is one
// transaction, and a team's writes queue behind each other, so each starts
// from the list the one before it left.
import { create } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { db as libraryDb } from '../../library/index.js';
import { loadLeagueTeams as fetchLeagueTeams } from '../client/index.js';
import { useLeagueAutoLinkConfigStore } from './autoLinkConfig.js';
import { channelSearch as defaultChannelSearch } from './candidates.js';
import { LinkWriteQueue } from './writeQueue.js';

const COLUMNS = [
  'id', 'league_id', 'team_id', 'stream_id', 'channel_name', 'source_id', 'priority', 'auto', 'confidence', 'updated_at',
];
const ROWS_PER_STATEMENT = 50;
const UPSERT_HEAD = `INSERT OR REPLACE INTO team_channel_links (${COLUMNS.join(', ')}) VALUES `;
const ROW_MARKS = `(${COLUMNS.map(() => '?').join(', ')})`;

export const teamKey = (leagueId, teamId) => `${leagueId}:${teamId}`;
export const linkId = (leagueId, teamId, streamId) => `${leagueId}:${teamId}:${streamId}`;

const NO_LINKS = Object.freeze([]);

const numberOr = (value, fallback) => {
  const number = Number(value);
  return value === null || value === undefined || value === '' || !Number.isFinite(number) ? fallback : number;
};

/** A link row as the store holds it, with its defaults. */
function linkRow(row) {
  return {
    id: row.id ?? linkId(row.league_id, row.team_id, row.stream_id),
    league_id: String(row.league_id),
    team_id: String(row.team_id),
    stream_id: row.stream_id === null || row.stream_id === undefined ? row.stream_id : String(row.stream_id),
    channel_name: row.channel_name ?? null,
    source_id: row.source_id ?? null,
    priority: numberOr(row.priority, 0),
    auto: numberOr(row.auto, 0),
    confidence: numberOr(row.confidence, 1),
    updated_at: numberOr(row.updated_at, null),
  };
}

const byPriority = (a, b) => a.priority - b.priority;
const renumbered = (list, stamp) => list.map((row, priority) => (
  stamp === undefined ? { ...row, priority } : { ...row, priority, updated_at: stamp }
));

/** Links by team key, in priority order; a team whose list did not change keeps its list object. */
function indexLinks(links, previous = {}) {
  const groups = {};
  for (const row of links) (groups[teamKey(row.league_id, row.team_id)] ??= []).push(row);
  const index = {};
  for (const [key, list] of Object.entries(groups)) {
    list.sort(byPriority);
    const old = previous[key];
    index[key] = old && old.length === list.length && old.every((row, i) => row === list[i]) ? old : list;
  }
  return index;
}

async function upsertRows(tx, rows) {
  for (let at = 0; at < rows.length; at += ROWS_PER_STATEMENT) {
    const piece = rows.slice(at, at + ROWS_PER_STATEMENT);
    await tx.execute(
      UPSERT_HEAD + piece.map(() => ROW_MARKS).join(', '),
      piece.flatMap((row) => COLUMNS.map((column) => row[column])),
    );
  }
}

const deleteLegacy = (tx, leagueId, teamId) =>
  tx.execute('DELETE FROM team_channel_links WHERE id = ?', [teamKey(leagueId, teamId)]);

/**
 * The link store over `db` (the library database), `now` () -> ms,
 * `loadLeagueTeams` (league key) -> teams, `channelSearch` (the candidate
 * searches) and `autoLinkConfigs` (the auto-link configuration store).
 */
export function createTeamChannelLinksStore({
  db = libraryDb,
  now = Date.now,
  loadLeagueTeams = fetchLeagueTeams,
  channelSearch = defaultChannelSearch,
  autoLinkConfigs = useLeagueAutoLinkConfigStore,
} = {}) {
  const queue = new LinkWriteQueue();
  let pendingLoad = null;

  const inTransaction = async (fn) => (await db.dbPromise).withTransaction(fn);

  return create((set, get) => {
    const teamLinks = (leagueId, teamId) => get().teamIndex[teamKey(leagueId, teamId)] ?? NO_LINKS;

    /** Puts these lists in place of the touched teams' links ({league, team, rows}). */
    function replaceTeams(changes) {
      const touched = new Set(changes.map(({ league, team }) => teamKey(league, team)));
      const links = [
        ...get().links.filter((row) => !touched.has(teamKey(row.league_id, row.team_id))),
        ...changes.flatMap((change) => change.rows),
      ];
      set({ links, teamIndex: indexLinks(links, get().teamIndex) });
    }

    /** Writes a team's whole list and its legacy row's removal in one transaction, then holds it. */
    async function writeTeam(league, team, rows) {
      await inTransaction(async (tx) => {
        await deleteLegacy(tx, league, team);
        await upsertRows(tx, rows);
      });
      replaceTeams([{ league, team, rows }]);
    }

    /** Runs a write of one team after its queued ones, once the links are loaded; nothing when they cannot be. */
    async function teamWrite(leagueId, teamId, fn) {
      await get().ensureLoaded();
      if (!get().loaded) return undefined;
      const league = String(leagueId);
      const team = String(teamId);
      return queue.forTeams([{ league, team }], () => fn(league, team, teamLinks(league, team)));
    }

    // An old row kept one channel per team under the team key; it becomes a
    // link of its own, with the rewrite queued like any write of that team.
    function rewriteLegacy(rows) {
      return rows.map((stored) => {
        const row = linkRow(stored);
        const isLegacy = stored.id === teamKey(stored.league_id, stored.team_id);
        if (!isLegacy || row.stream_id === null || row.stream_id === undefined || row.stream_id === '') return row;
        const rewritten = { ...row, id: linkId(row.league_id, row.team_id, row.stream_id) };
        queue.forTeams([{ league: row.league_id, team: row.team_id }], () => inTransaction(async (tx) => {
          await deleteLegacy(tx, row.league_id, row.team_id);
          await upsertRows(tx, [rewritten]);
        })).catch(() => {});
        return rewritten;
      });
    }

    return {
      links: [],
      teamIndex: {},
      loaded: false,
      loading: false,

      ensureLoaded() {
        if (get().loaded) return Promise.resolve();
        pendingLoad ??= (async () => {
          set({ loading: true });
          try {
            const links = rewriteLegacy(await db.query('SELECT * FROM team_channel_links'));
            set({ links, teamIndex: indexLinks(links, get().teamIndex), loaded: true, loading: false });
          } catch {
            set({ loading: false });
          } finally {
            pendingLoad = null;
          }
        })();
        return pendingLoad;
      },

      async reload() {
        set({ loaded: false });
        await get().ensureLoaded();
      },

      linkTeam(link) {
        return teamWrite(link.league_id, link.team_id, (league, team, current) => {
          const stream = String(link.stream_id);
          const at = current.findIndex((row) => row.stream_id === stream);
          let priority = link.priority ?? current.length;
          if (at >= 0) priority = current[at].priority ?? at;
          const row = linkRow({
            ...link, league_id: league, team_id: team, stream_id: stream, id: linkId(league, team, stream),
            priority, auto: link.auto ?? 0, confidence: link.confidence ?? 1, updated_at: now(),
          });
          // Stable: a new row given an existing row's priority comes after it.
          const list = [...current.filter((other) => other.stream_id !== stream), row].sort(byPriority);
          return writeTeam(league, team, renumbered(list));
        });
      },

      linkTeamAtSlot(link, slot) {
        return teamWrite(link.league_id, link.team_id, (league, team, current) => {
          const stream = String(link.stream_id);
          const existing = current.find((row) => row.stream_id === stream);
          const others = current.filter((row) => row.stream_id !== stream);
          const row = linkRow({
            ...link, league_id: league, team_id: team, stream_id: stream, id: linkId(league, team, stream),
            auto: existing ? existing.auto : link.auto ?? 0,
            confidence: existing ? existing.confidence : link.confidence ?? 1,
          });
          const wanted = Math.trunc(Number(slot));
          const at = Number.isFinite(wanted) ? Math.min(Math.max(wanted, 0), others.length) : others.length;
          const list = [...others.slice(0, at), row, ...others.slice(at)];
          return writeTeam(league, team, renumbered(list, now()));
        });
      },

      unlinkTeamChannel(leagueId, teamId, streamId) {
        return teamWrite(leagueId, teamId, async (league, team, current) => {
          const stream = String(streamId);
          const rows = renumbered(current.filter((row) => row.stream_id !== stream), now());
          try {
            await inTransaction(async (tx) => {
              await tx.execute('DELETE FROM team_channel_links WHERE id = ?', [linkId(league, team, stream)]);
              await deleteLegacy(tx, league, team);
              await upsertRows(tx, rows);
            });
          } catch {
            // The channel is gone from the team as far as the user can see;
            // the next load shows what the file kept.
          }
          replaceTeams([{ league, team, rows }]);
        });
      },

      unlinkTeam(leagueId, teamId) {
        return teamWrite(leagueId, teamId, async (league, team) => {
          await inTransaction(async (tx) => {
            await tx.execute('DELETE FROM team_channel_links WHERE league_id = ? AND team_id = ?', [league, team]);
            await deleteLegacy(tx, league, team);
          });
          replaceTeams([{ league, team, rows: [] }]);
        });
      },

      async unlinkLeague(leagueId) {
        await get().ensureLoaded();
        if (!get().loaded) return;
        const league = String(leagueId);
        await queue.forLeague(league, async () => {
          await db.execute('DELETE FROM team_channel_links WHERE league_id = ?', [league]);
          const links = get().links.filter((row) => row.league_id !== league);
          set({ links, teamIndex: indexLinks(links, get().teamIndex) });
        });
      },

      setPrimaryChannel(leagueId, teamId, streamId) {
        return teamWrite(leagueId, teamId, (league, team, current) => {
          const stream = String(streamId);
          const primary = current.find((row) => row.stream_id === stream);
          if (!primary) return undefined;
          const list = [primary, ...current.filter((row) => row !== primary)];
          return writeTeam(league, team, renumbered(list, now()));
        });
      },

      reorderTeamLinks(leagueId, teamId, streamIds) {
        return teamWrite(leagueId, teamId, (league, team, current) => {
          const listed = [];
          for (const id of streamIds ?? []) {
            const row = current.find((link) => link.stream_id === String(id));
            if (row && !listed.includes(row)) listed.push(row);
          }
          const list = [...listed, ...current.filter((row) => !listed.includes(row))];
          return writeTeam(league, team, renumbered(list, now()));
        });
      },

      async bulkLink(rows) {
        await get().ensureLoaded();
        if (!get().loaded || !rows?.length) return;
        const given = rows.map(linkRow);
        const teams = new Map();
        for (const row of given) {
          const key = teamKey(row.league_id, row.team_id);
          if (!teams.has(key)) teams.set(key, { league: row.league_id, team: row.team_id });
        }
        const refs = [...teams.values()];
        await queue.forTeams(refs, async () => {
          await inTransaction(async (tx) => {
            for (const { league, team } of refs) await deleteLegacy(tx, league, team);
            await upsertRows(tx, given);
          });
          replaceTeams(refs.map(({ league, team }) => {
            const mine = given.filter((row) => row.league_id === league && row.team_id === team);
            const ids = new Set(mine.map((row) => row.id));
            const kept = teamLinks(league, team).filter((row) => !ids.has(row.id) && row.id !== teamKey(league, team));
            return { league, team, rows: [...kept, ...mine] };
          }));
        });
      },

      async autoLinkLeague(leagueId, config) {
        const league = String(leagueId);
        let teams = [];
        try {
          teams = (await loadLeagueTeams(league)) ?? [];
        } catch {
          teams = [];
        }
        if (teams.length === 0) return { suggestions: [], autoLinked: 0, teamCount: 0 };
        await get().ensureLoaded();
        const open = teams.filter((team) => teamLinks(league, team.id).length === 0);
        let chosen = config;
        if (!chosen) {
          await autoLinkConfigs.getState().ensureLoaded();
          chosen = autoLinkConfigs.getState().getConfig(league);
        }
        const { suggestions, autoAssigned, reviewable } = await channelSearch.suggestLeagueLinks(league, open, chosen);
        if (!chosen.autoApply) {
          return {
            suggestions: suggestions.filter((suggestion) => suggestion.candidates.length > 0),
            autoLinked: 0,
            teamCount: teams.length,
          };
        }
        const stamp = now();
        const rows = [];
        let autoLinked = 0;
        for (const suggestion of autoAssigned) {
          const kept = suggestion.candidates
            .filter((candidate) => candidate.score >= (chosen.minConfidence ?? 0))
            .slice(0, chosen.maxCandidatesPerTeam ?? 1);
          if (kept.length === 0) continue;
          autoLinked += 1;
          const team = String(suggestion.team.id);
          kept.forEach(({ channel, score }, priority) => rows.push({
            id: linkId(league, team, channel.stream_id),
            league_id: league,
            team_id: team,
            stream_id: String(channel.stream_id),
            channel_name: channel.alias || channel.name,
            source_id: channel.source_id,
            priority,
            auto: 1,
            confidence: score,
            updated_at: stamp,
          }));
        }
        if (rows.length > 0) await get().bulkLink(rows);
        return { suggestions: reviewable, autoLinked, teamCount: teams.length };
      },
    };
  });
}

export const useTeamChannelLinksStore = createTeamChannelLinksStore();

/** Every link with the load flag and the loader. */
export const useAllTeamLinks = () => useTeamChannelLinksStore(useShallow((state) => ({
  links: state.links, loaded: state.loaded, ensureLoaded: state.ensureLoaded,
})));

/** One team's links in priority order (the same list object while that team's links stay as they are). */
export const useLinksOfTeam = (leagueId, teamId) =>
  useTeamChannelLinksStore((state) => state.teamIndex[teamKey(leagueId, teamId)] ?? NO_LINKS);
