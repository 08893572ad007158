import { describe, expect, it, vi } from 'vitest';
import { seams } from '../bootstrap/seams.js';
import { appSeams } from '../app/seams.js';
import { clearLiveQueryCache } from '../library/useLiveQuery.js';

const engine = vi.hoisted(() => ({ loads: 0, calls: [] }));
vi.mock('./index.js', () => {
  engine.loads += 1;
  const operation = (name) => async (...args) => {
    engine.calls.push([name, ...args]);
    return `${name} done`;
  };
  return Object.fromEntries(['isEpgStale', 'isVodStale', 'syncSource', 'syncVodForSource', 'syncAllStaleGlobalEpgLinks',
    'syncStalkerShortEpg'].map((name) => [name, operation(name)]));
});

const { installSyncSeams } = await import('./seams.js');

describe('the sync seams', () => {
  it('load the engine on the first call only and hand each call through with its arguments', async () => {
    installSyncSeams();
    expect(engine.loads).toBe(0);
    expect(seams.clearSyncCache).toBe(clearLiveQueryCache);

    const source = { id: 7 };
    const progress = () => {};
    const answers = await Promise.all([
      seams.isEpgStale(source),
      seams.isVodStale(source),
      seams.syncSource(source, progress),
      seams.syncVodForSource(source),
      seams.syncAllStaleGlobalEpgLinks(progress, [7]),
      appSeams.syncStalkerShortEpg(source, ['42']),
    ]);
    expect(answers).toEqual(['isEpgStale done', 'isVodStale done', 'syncSource done', 'syncVodForSource done',
      'syncAllStaleGlobalEpgLinks done', 'syncStalkerShortEpg done']);
    expect(engine.calls).toEqual([
      ['isEpgStale', source], ['isVodStale', source], ['syncSource', source, progress], ['syncVodForSource', source],
      ['syncAllStaleGlobalEpgLinks', progress, [7]], ['syncStalkerShortEpg', source, ['42']],
    ]);
    expect(engine.loads).toBe(1);
  });
});
