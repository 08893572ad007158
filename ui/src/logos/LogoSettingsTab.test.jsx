import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { setInvokeImplementation } from '../shell/core.js';
import LogoSettingsTab from './LogoSettingsTab.jsx';
import { formatCacheBytes, usagePercent } from './formatCacheBytes.js';
import { storeLogoVerdict, getCachedLogoVerdict } from './logoVerdicts.js';
import '../i18n/index.js';

const MB = 1_048_576;

function renderTab(settings, { stats = { total_files: 3, total_bytes: 1536 }, sources = [] } = {}) {
  const calls = [];
  setInvokeImplementation(async (cmd, args) => {
    calls.push([cmd, args]);
    if (cmd === 'get_logo_cache_stats') return { ...stats, enabled: args.enabled, max_bytes: args.maxBytes, ttl_days: args.ttlDays };
    return null;
  });
  const onChange = vi.fn();
  const view = render(
    <LogoSettingsTab
      settings={{ logoCacheMaxMb: 250, logoCacheTtlDays: 30, ...settings }}
      onChange={onChange}
      onSourceDisplayOverride={vi.fn()}
      onSourceBackgroundOverride={vi.fn()}
      getSources={async () => ({ data: sources })}
    />,
  );
  const of = (name) => calls.filter(([cmd]) => cmd === name).map(([, args]) => args);
  return { ...view, calls, of, onChange };
}

describe('LogoSettingsTab', () => {
  beforeEach(() => localStorage.clear());

  it('with caching off shows no cache controls and prunes nothing', async () => {
    const { of, onChange } = renderTab({ logoCacheEnabled: false });
    await waitFor(() => expect(of('get_logo_cache_stats')).toHaveLength(1));
    expect(screen.queryByText('Clear Logo Cache')).toBeNull();
    expect(screen.queryByText('Maximum Cache Size')).toBeNull();
    expect(of('prune_logo_cache')).toEqual([]);
    fireEvent.click(screen.getByLabelText(/Enable Local Logo Caching/));
    expect(onChange).toHaveBeenCalledWith('logoCacheEnabled', true);
  });

  it('prunes when caching is switched on, then shows the refreshed figures', async () => {
    const { of, rerender } = renderTab({ logoCacheEnabled: false });
    await waitFor(() => expect(of('get_logo_cache_stats')).toHaveLength(1));
    rerender(
      <LogoSettingsTab
        settings={{ logoCacheEnabled: true, logoCacheMaxMb: 100, logoCacheTtlDays: 0 }}
        onChange={() => {}}
        getSources={async () => ({ data: [] })}
      />,
    );
    await waitFor(() => expect(of('prune_logo_cache')).toEqual([{ maxBytes: 100 * MB, ttlDays: 0 }]));
    await waitFor(() => expect(of('get_logo_cache_stats')).toHaveLength(3));
    expect(await screen.findByText('3 Cached Logos')).toBeTruthy();
    expect(screen.getByText('1.5 KB / 100 MB')).toBeTruthy();
    expect(screen.getByText('Never').className).toContain('active');
  });

  it('shows a full red bar above the limit and no bar without one', async () => {
    const { unmount } = renderTab({ logoCacheEnabled: true, logoCacheMaxMb: 250 }, { stats: { total_files: 9, total_bytes: 300 * MB } });
    await screen.findByText('9 Cached Logos');
    const fill = document.querySelector('.logo-cache-bar-fill');
    expect(fill.style.width).toBe('100%');
    expect(fill.classList.contains('is-full')).toBe(true);
    unmount();

    renderTab({ logoCacheEnabled: true, logoCacheMaxMb: 0 }, { stats: { total_files: 1, total_bytes: 2048 } });
    await screen.findByText('1 Cached Logo');
    expect(screen.getByText('2 KB')).toBeTruthy();
    expect(document.querySelector('.logo-cache-bar')).toBeNull();
  });

  it('clearing empties the cache and the verdicts and tells visible tiles', async () => {
    storeLogoVerdict('http://p/a.png', 'dark');
    localStorage.setItem('kemra.logo-contentbox.v1', '{}');
    const reset = vi.fn();
    window.addEventListener('kemra:logo-verdict-cache-reset', reset);
    const { of } = renderTab({ logoCacheEnabled: true });
    await screen.findByText('3 Cached Logos');
    await act(async () => { fireEvent.click(screen.getByText('Clear Logo Cache')); });
    await waitFor(() => expect(reset).toHaveBeenCalledTimes(1));
    expect(of('clear_logo_cache')).toHaveLength(1);
    expect(localStorage.getItem('kemra.logo-contentbox.v1')).toBeNull();
    expect(getCachedLogoVerdict('http://p/a.png')).toBeUndefined();
    window.removeEventListener('kemra:logo-verdict-cache-reset', reset);
  });

  it('lists sources with their type, M3U when missing', async () => {
    renderTab({}, { sources: [{ id: 's1', name: 'Home', type: 'xtream' }, { id: 's2', name: 'List' }] });
    fireEvent.click(screen.getByText('⚙️ Per-Source Overrides'));
    expect(await screen.findByText('Home (XTREAM)')).toBeTruthy();
    expect(screen.getByText('List (M3U)')).toBeTruthy();
    expect(screen.getByText('Close Overrides')).toBeTruthy();
  });
});

describe('cache figures', () => {
  it('formats bytes and caps the usage bar', () => {
    const cases = [[0, '0 B'], [1, '1 B'], [1536, '1.5 KB'], [1_048_576, '1 MB'], [1_234_567_890, '1.15 GB']];
    for (const [bytes, text] of cases) expect(formatCacheBytes(bytes)).toBe(text);
    expect(usagePercent(300 * 1_048_576, 250)).toBe(100);
    expect(usagePercent(125 * 1_048_576, 250)).toBe(50);
    expect(usagePercent(5, 0)).toBe(0);
  });
});
