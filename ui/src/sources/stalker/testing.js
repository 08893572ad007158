// Test set-up of the portal client: a fake portal behind the shell's fetch,
// a client of it, and a call run to its end under fake timers.
import { vi } from 'vitest';
import { createStalkerPortal } from '../../../../tests/fakes/stalker_portal.mjs';
import { fetchFrom } from '../../test/fakeShellFetch.js';
import { setShellFetchImplementation } from '../../platform/shellFetch.js';
import { StalkerClient } from './client.js';

const LOAD_PHP = 'http://portal.example/stalker_portal/server/load.php';

/** A fake portal the shell's fetch reaches; one script path, so a failed request is three failed attempts, then a 404 on /portal.php. */
export function servePortal(options = {}) {
  const portal = createStalkerPortal({ scripts: ['/stalker_portal/server/load.php'], ...options });
  setShellFetchImplementation(fetchFrom(portal).fetch);
  return portal;
}

export const portalClient = () => new StalkerClient({ baseUrl: LOAD_PHP, mac: '00:1A:79:00:00:01' }, 'src1');

/** Runs a client call to its end under fake timers (retries wait 500 and 1,000 ms, lost pages 250 ms): its value, or its error thrown. */
export async function runToEnd(promise) {
  const settled = promise.then((value) => ({ value }), (error) => ({ error }));
  await vi.runAllTimersAsync();
  const { value, error } = await settled;
  if (error) throw error;
  return value;
}
