import { afterEach } from 'vitest';

// Tests that talk to loopback servers run in the plain Node environment
// (`// @vitest-environment node`), where there is no page to clean up.
if (typeof window !== 'undefined') {
  const { cleanup } = await import('@testing-library/react');
  const { setInvokeImplementation } = await import('../shell/core.js');
  afterEach(() => {
    cleanup();
    setInvokeImplementation(null);
  });
}
