import { vi } from 'vitest';

/**
 * Loads page modules anew (fresh module state) together with a fake shell
 * bound to that same module graph. Answers { shell, modules }.
 */
export async function freshModules(shellOptions, ...paths) {
  vi.resetModules();
  // The fresh transport installs its own delivery point for native calls.
  delete window.__KEMRA_IPC__;
  const { installFakeShell } = await import('./fakeShell.js');
  const shell = installFakeShell(shellOptions);
  const modules = await Promise.all(paths.map((path) => import(/* @vite-ignore */ path)));
  return { shell, modules };
}
