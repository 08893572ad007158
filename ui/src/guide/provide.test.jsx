import { describe, expect, it, vi } from 'vitest';
import { act, render, screen } from '@testing-library/react';
import '../i18n/index.js';
import { appSeams } from '../app/seams.js';

// The guide's modules arrive when the test lets them.
const modules = vi.hoisted(() => {
  let arrive;
  const arrived = new Promise((resolve) => { arrive = resolve; });
  return { arrived, arrive };
});
vi.mock('./GuideRoute.jsx', async () => {
  await modules.arrived;
  return { default: ({ categoryId }) => <div data-testid="guide">guide of {categoryId}</div> };
});
vi.mock('./resolvePlayUrl.js', async () => {
  await modules.arrived;
  return { resolvePlaybackUrl: async (channel) => ({ url: `resolved:${channel.url}` }) };
});

await import('./provide.js');

describe('the guide seams', () => {
  it('show a loading status until the view has loaded, then the view with its props', async () => {
    const Guide = appSeams.views.guide;
    render(<Guide categoryId="news" />);
    expect(screen.getByRole('status').textContent).toBe('Loading channels…');
    expect(screen.queryByTestId('guide')).toBeNull();

    await act(async () => { modules.arrive(); });
    expect(await screen.findByTestId('guide')).toHaveProperty('textContent', 'guide of news');
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('resolve a stream through the resolver once it has loaded', async () => {
    modules.arrive();
    await expect(appSeams.resolvePlaybackUrl({ url: 'http://a/1' })).resolves.toEqual({ url: 'resolved:http://a/1' });
  });
});
