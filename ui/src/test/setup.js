import { afterEach } from 'vitest';

// Tests that talk to loopback servers run in the plain Node environment
// (`// @vitest-environment node`), where there is no page to clean up.
if (typeof window !== 'undefined') {
  const { cleanup, configure } = await import('@testing-library/react');
  // findBy and waitFor give up after 1 s by default, which a loaded two-core
  // machine overruns while the page's own work is still correct.
  configure({ asyncUtilTimeout: 5_000 });
  const { setInvokeImplementation } = await import('../shell/core.js');
  afterEach(() => {
    cleanup();
    setInvokeImplementation(null);
  });
}
