import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import '../../i18n/index.js';
import { useSettingsStore } from '../../settings/store.js';
import { DEVICE, PIN, SIMKL_APP, TRAKT_APP, scrobbleHarness, storeSettings } from '../testing.js';
import SimklSettings from './SimklSettings.jsx';
import TraktSettings from './TraktSettings.jsx';

const advance = (ms) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => {
  vi.useFakeTimers();
  window.storage = { updateSettings: vi.fn(async () => ({ success: true })), debouncedUpdateSettings: vi.fn() };
  useSettingsStore.setState({
    traktClientId: TRAKT_APP.clientId, traktClientSecret: TRAKT_APP.clientSecret, simklClientId: SIMKL_APP.clientId,
    traktEnabled: false, traktAccessToken: null, traktRefreshToken: null, traktScrobbleEnabled: false,
    simklEnabled: false, simklAccessToken: null, simklScrobbleEnabled: false,
  });
});
afterEach(() => {
  vi.useRealTimers();
  delete window.storage;
});

function harness(options) {
  return scrobbleHarness({ store: storeSettings(useSettingsStore), ...options });
}

describe('Trakt pane', () => {
  it('shows the code with its countdown, polls every interval and links once approved', async () => {
    const h = harness();
    render(<TraktSettings scrobbler={h.scrobbler} />);
    fireEvent.click(screen.getByRole('button', { name: 'Connect Trakt Account' }));
    await advance(0);
    expect(screen.getByRole('button', { name: DEVICE.userCode })).toBeTruthy();
    expect(screen.getByText('Waiting for verification... (10m 0s)')).toBeTruthy();
    await advance(4999);
    expect(h.fake.calls('trakt', '/oauth/device/token')).toHaveLength(0);
    await advance(1);
    expect(h.fake.calls('trakt', '/oauth/device/token')).toHaveLength(1);
    expect(screen.getByText('Waiting for verification... (9m 55s)')).toBeTruthy();
    h.fake.approveDevice();
    await advance(5000);
    expect(screen.getByText('Successfully authenticated!')).toBeTruthy();
    await advance(2000);
    expect(screen.getByText('Connected')).toBeTruthy();
    expect(screen.getByRole('checkbox', { name: /Enable Live Scrobbling/ }).checked).toBe(true);
  });

  it('waits 5 s longer after a slow-down answer', async () => {
    const h = harness();
    h.fake.cue('/oauth/device/token', { status: 429 });
    render(<TraktSettings scrobbler={h.scrobbler} />);
    fireEvent.click(screen.getByRole('button', { name: 'Connect Trakt Account' }));
    await advance(5000);
    expect(h.fake.calls('trakt', '/oauth/device/token')).toHaveLength(1);
    await advance(9999);
    expect(h.fake.calls('trakt', '/oauth/device/token')).toHaveLength(1);
    await advance(1);
    expect(h.fake.calls('trakt', '/oauth/device/token')).toHaveLength(2);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it.each([
    ['an expired code', { status: 410 }, 5, 5000],
    ['a countdown that reaches zero', null, 700, 600_000],
  ])('%s ends in the error view', async (_name, answer, interval, wait) => {
    const h = harness({ fakeOptions: { interval } });
    if (answer) h.fake.cue('/oauth/device/token', answer);
    render(<TraktSettings scrobbler={h.scrobbler} />);
    fireEvent.click(screen.getByRole('button', { name: 'Connect Trakt Account' }));
    await advance(wait);
    expect(screen.getByRole('alert').textContent).toBe('Code expired or request failed.');
    expect(screen.getByRole('button', { name: 'Try Again' })).toBeTruthy();
  });

  it('without built-in credentials says so and cannot connect', () => {
    useSettingsStore.setState({ traktClientId: '', traktClientSecret: '' });
    render(<TraktSettings scrobbler={harness().scrobbler} />);
    expect(screen.getByRole('button', { name: 'Connect Trakt Account' }).disabled).toBe(true);
    expect(screen.getByText('Trakt credentials were not injected into this build.')).toBeTruthy();
  });
});

describe('Simkl pane', () => {
  it('cancelling stops polling at once and a late answer is ignored', async () => {
    const h = harness();
    render(<SimklSettings scrobbler={h.scrobbler} />);
    fireEvent.click(screen.getByRole('button', { name: 'Connect Simkl Account' }));
    await advance(0);
    expect(screen.getByText('Code expires in 10:00')).toBeTruthy();
    await advance(5000);
    expect(h.fake.calls('simkl', `/oauth/pin/${PIN.userCode}`)).toHaveLength(1);
    h.fake.approvePin();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel Authorization' }));
    await advance(60_000);
    expect(h.fake.calls('simkl', `/oauth/pin/${PIN.userCode}`)).toHaveLength(1);
    expect(useSettingsStore.getState().simklAccessToken).toBeNull();
    expect(screen.getByRole('button', { name: 'Connect Simkl Account' })).toBeTruthy();
  });

  it('links once the PIN is approved', async () => {
    const h = harness();
    render(<SimklSettings scrobbler={h.scrobbler} />);
    fireEvent.click(screen.getByRole('button', { name: 'Connect Simkl Account' }));
    h.fake.approvePin();
    await advance(5000);
    expect(screen.getByText('✓ Simkl account successfully connected!')).toBeTruthy();
    await advance(2000);
    expect(screen.getByRole('button', { name: 'Disconnect Simkl Account' })).toBeTruthy();
  });
});
