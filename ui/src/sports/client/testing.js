// Test set-up for the sports data: the sports fake served in process as the
// shell's HTTP service, with the four sports endpoints pointed at it.
import { createSportsServer, sportsEndpoints } from '../../../../tests/fakes/sports_server.mjs';
import { fetchFrom } from '../../test/fakeShellFetch.js';
import { setShellFetchImplementation } from '../../platform/shellFetch.js';

export const SPORTS_ORIGIN = 'http://sports.test';
export const SPORTS_CDN = `${SPORTS_ORIGIN}/cdn`;

/** Installs the fake -> {fake, calls, restore}. */
export function installSportsFake(fake = createSportsServer()) {
  fake.origin = SPORTS_ORIGIN;
  window.__KEMRA_TEST_ENDPOINTS__ = sportsEndpoints(SPORTS_ORIGIN);
  const served = fetchFrom(fake);
  setShellFetchImplementation(served.fetch);
  return {
    fake,
    calls: served.calls,
    restore() {
      setShellFetchImplementation(null);
      delete window.__KEMRA_TEST_ENDPOINTS__;
    },
  };
}
