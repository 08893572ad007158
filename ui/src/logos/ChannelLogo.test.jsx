import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setInvokeImplementation } from '../shell/core.js';
import { useSettingsStore } from '../settings/store.js';
import ChannelLogo, { VERDICT_RESET_EVENT } from './ChannelLogo.jsx';
import { storeLogoVerdict } from './logoVerdicts.js';

const tile = (container) => container.firstChild;
const image = (container) => container.querySelector('img');

let invoke;
beforeEach(() => {
  useSettingsStore.setState({
    logoCacheEnabled: false, logoLightBackgroundDetection: true, logoSmartTrim: false, logoDefaultBackground: 'auto',
    channelLogoPadding: 'padded',
  });
  invoke = vi.fn(async (cmd, { url }) => `data:image/png;base64,${btoa(url)}`);
  setInvokeImplementation(invoke);
});
afterEach(() => localStorage.clear());

describe('ChannelLogo', () => {
  it('shows the first letter of the name without a logo, "?" without a name', () => {
    const { container, rerender } = render(<ChannelLogo src={null} name="News 24" />);
    expect(container.querySelector('.logo-placeholder').textContent).toBe('N');
    expect(tile(container).className).toBe('guide-channel-logo logo-padded');
    rerender(<ChannelLogo src="" name="" />);
    expect(screen.getByText('?')).toBeTruthy();
  });

  it('loads the logo URL itself with caching off, and waits for the cached copy with caching on', async () => {
    const { container, unmount } = render(<ChannelLogo src="http://p/off.png" name="A" />);
    expect(image(container).getAttribute('src')).toBe('http://p/off.png');
    await act(async () => {});
    expect(image(container).getAttribute('src')).toBe('http://p/off.png');
    expect(invoke).not.toHaveBeenCalled();
    unmount();

    useSettingsStore.setState({ logoCacheEnabled: true });
    let answer;
    invoke.mockImplementation(() => new Promise((resolve) => { answer = resolve; }));
    const cached = render(<ChannelLogo src="http://p/on.png" name="On" lazy={false} />);
    expect(image(cached.container)).toBeNull();
    expect(screen.getByText('O')).toBeTruthy();
    await act(async () => answer('data:image/png;base64,YWJj'));
    expect(image(cached.container).getAttribute('src')).toBe('data:image/png;base64,YWJj');
    expect(image(cached.container).getAttribute('loading')).toBeNull();
    cached.unmount();

    // A copy already known shows on the first frame; a logo the cache cannot provide loads as itself.
    const again = render(<ChannelLogo src="http://p/on.png" name="On" />);
    expect(image(again.container).getAttribute('src')).toBe('data:image/png;base64,YWJj');
    invoke.mockImplementation(async () => '');
    const missing = render(<ChannelLogo src="http://p/missing.png" name="Missing" />);
    await waitFor(() => expect(image(missing.container).getAttribute('src')).toBe('http://p/missing.png'));
  });

  it('falls back to the placeholder when the image fails and tries again for a new logo', async () => {
    const { container, rerender } = render(<ChannelLogo src="http://p/broken.png" name="Broken" />);
    fireEvent.error(image(container));
    expect(screen.getByText('B')).toBeTruthy();
    rerender(<ChannelLogo src="http://p/fixed.png" name="Broken" />);
    await waitFor(() => expect(image(container)).not.toBeNull());
    expect(image(container).getAttribute('loading')).toBe('lazy');
  });

  it('follows forced backgrounds, source overrides and the stored verdict', async () => {
    const cases = [
      [{ background: 'light' }, true],
      [{ background: 'auto', defaultBackground: 'dark' }, false],
      [{ background: 'auto', defaultBackground: 'light' }, true],
      [{ background: 'dark', defaultBackground: 'light' }, false],
    ];
    for (const [props, onLight] of cases) {
      const { container, unmount } = render(<ChannelLogo src="http://p/any.png" {...props} />);
      expect(tile(container).classList.contains('logo-on-light')).toBe(onLight);
      unmount();
    }
    storeLogoVerdict('http://p/dark.png', 'dark');
    const dark = render(<ChannelLogo src="http://p/dark.png" />);
    expect(tile(dark.container).classList.contains('logo-on-light')).toBe(true);
    dark.unmount();
    useSettingsStore.setState({ logoLightBackgroundDetection: false });
    const off = render(<ChannelLogo src="http://p/dark.png" />);
    expect(tile(off.container).classList.contains('logo-on-light')).toBe(false);
  });

  it('drops a dark verdict on the reset event until a new analysis says dark', async () => {
    storeLogoVerdict('http://p/reset.png', 'dark');
    const { container } = render(<ChannelLogo src="http://p/reset.png" />);
    expect(tile(container).classList.contains('logo-on-light')).toBe(true);
    const { clearLogoVerdicts } = await import('./logoVerdicts.js');
    clearLogoVerdicts();
    act(() => { window.dispatchEvent(new Event(VERDICT_RESET_EVENT)); });
    expect(tile(container).classList.contains('logo-on-light')).toBe(false);
  });

  it('applies per-logo padding and shape over the settings', () => {
    useSettingsStore.setState({ channelLogoPadding: 'none' });
    const cases = [
      [{ padding: 'default' }, 'guide-channel-logo logo-padded'],
      [{}, 'guide-channel-logo no-padding'],
      [{ padding: 'none', shape: 'rectangle' }, 'guide-channel-logo no-padding logo-shape-rectangle'],
      [{ shape: 'square', className: 'studio-logo' }, 'studio-logo no-padding logo-shape-square'],
    ];
    for (const [props, classes] of cases) {
      const { container, unmount } = render(<ChannelLogo src="http://p/x.png" {...props} />);
      expect(tile(container).className).toBe(classes);
      unmount();
    }
  });
});
