import { describe, expect, it, vi } from 'vitest';
import { holdSplash } from './splash.js';

function splashInRoot() {
  document.body.innerHTML = '<div id="root"><div id="boot-splash">Loading</div></div>';
}

describe('start-up splash', () => {
  it('leaves the root for the first render and goes when the sheets are in', async () => {
    splashInRoot();
    let ready;
    holdSplash(new Promise((resolve) => { ready = resolve; }));
    expect(document.getElementById('root').children).toHaveLength(0);
    expect(document.getElementById('boot-splash').parentNode).toBe(document.body);
    ready();
    await vi.waitFor(() => expect(document.getElementById('boot-splash')).toBeNull());
  });

  it('goes after one second when the sheets never load', () => {
    vi.useFakeTimers();
    splashInRoot();
    holdSplash(new Promise(() => {}));
    vi.advanceTimersByTime(999);
    expect(document.getElementById('boot-splash')).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(document.getElementById('boot-splash')).toBeNull();
    vi.useRealTimers();
  });
});
