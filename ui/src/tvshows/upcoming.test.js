// @vitest-environment node
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { isUpcomingEpisode, upcomingEpisodes } from './upcoming.js';

// The native hand-over commands read the same vectors: both sides must call
// the same episodes upcoming, or the details would list what auto-add skips.
const VECTORS = join(dirname(fileURLToPath(import.meta.url)), '../../../tests/fixtures/tvshows/upcoming_vectors.json');
const vectors = JSON.parse(readFileSync(VECTORS, 'utf8'));

describe('the upcoming rule', () => {
  it.each(vectors.cases.map((c) => [c.why, c]))('%s', (_, { airdate, airstamp, upcoming }) => {
    expect(isUpcomingEpisode({ airdate, airstamp }, vectors.now_ms)).toBe(upcoming);
  });

  it('lists the upcoming episodes soonest first', () => {
    const list = [
      { id: 3, airdate: '2025-03-12' },
      { id: 1, airdate: '2025-03-09' },
      { id: 2, airdate: '2025-03-10', airstamp: '2025-03-10T20:00:00Z' },
    ];
    expect(upcomingEpisodes(list, vectors.now_ms).map((episode) => episode.id)).toEqual([2, 3]);
  });
});
