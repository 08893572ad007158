// Link writes of one team run one after another, so each starts from the list
// the one before it left; a league-wide write waits for every team of the
// league, and the team writes after it wait for it.

const settle = (waits) => Promise.allSettled(waits.filter(Boolean));
const teamKeyOf = ({ league, team }) => `${league}:${team}`;

export class LinkWriteQueue {
  #teams = new Map();
  #leagues = new Map();

  #hold(map, key, tail) {
    map.set(key, tail);
    tail.then(() => {
      if (map.get(key) === tail) map.delete(key);
    });
  }

  /** Runs fn after the writes queued before it for these teams ({league, team}) and their leagues. */
  forTeams(refs, fn) {
    const waits = refs.flatMap((ref) => [this.#teams.get(teamKeyOf(ref)), this.#leagues.get(ref.league)]);
    const run = settle(waits).then(fn);
    const tail = run.then(() => {}, () => {});
    for (const ref of refs) this.#hold(this.#teams, teamKeyOf(ref), tail);
    return run;
  }

  /** Runs fn after every write queued before it for any team of the league. */
  forLeague(league, fn) {
    const prefix = `${league}:`;
    const waits = [this.#leagues.get(league)];
    for (const [key, tail] of this.#teams) if (key.startsWith(prefix)) waits.push(tail);
    const run = settle(waits).then(fn);
    this.#hold(this.#leagues, league, run.then(() => {}, () => {}));
    return run;
  }
}
