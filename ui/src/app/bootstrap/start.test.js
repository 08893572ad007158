import { expect, it, vi } from 'vitest';
import { startPage } from './start.js';

const sports = vi.hoisted(() => ({ loadSportsSettings: vi.fn(async () => { throw new Error('no library'); }) }));
vi.mock('../../sports/index.js', () => sports);
vi.mock('../../library/index.js', () => ({ openLibraryAtStart: async () => {}, checkLibraryAtStart: async () => {} }));

it('starts loading the sports preferences, and a failure stays quiet', async () => {
  startPage();
  await vi.waitFor(() => expect(sports.loadSportsSettings).toHaveBeenCalledTimes(1));
});
