import { beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import '../../i18n/index.js';
import { setInvokeImplementation } from '../../shell/core.js';
import { useToastStore } from '../../uiState/toasts.js';
import PlaybackSettings, { RECOMMENDED_MPV_PARAMS, engineOf } from './PlaybackSettings.jsx';
import CacheTimeshiftSettings from './CacheTimeshiftSettings.jsx';

const DEFAULTS = {
  playerEngine: 'libmpv', mpvHwdecEnabled: true, mpvParams: '', mpvQuality: 'balanced', hdrTonemapToSdr: false,
  showHdrQuickToggle: false, showLoadingScreen: false, useEventBasedReconnect: false, stallDetectionEnabled: true,
  streamWatchdogSeconds: 10, streamMaxRetries: 20, castEnabled: false, castRewriteTs: true, skipIntroAutoSkip: false,
  skipIntroTimerSeconds: 10, catchupStartPadding: 0, catchupEndPadding: 0,
};

// The screen over values that follow its own changes, as the panel's stores do.
function Harness({ initial, onChange, ...rest }) {
  const [values, setValues] = useState({ ...DEFAULTS, ...initial });
  const change = (key, value) => {
    setValues((current) => ({ ...current, [key]: value }));
    return onChange(key, value);
  };
  return <PlaybackSettings values={values} onChange={change} {...rest} />;
}

function renderScreen({ initial = {}, answer = () => Promise.resolve({ success: true }), ...rest } = {}) {
  const onChange = vi.fn(answer);
  render(<Harness initial={initial} onChange={onChange} {...rest} />);
  return onChange;
}

let invoked;
beforeEach(() => {
  invoked = [];
  setInvokeImplementation(async (command, args) => {
    invoked.push(command);
    if (command === 'mpv_get_params_debug') return { sanitized: ['--vo=gpu'] };
    return null;
  });
  useToastStore.setState({ toasts: [] });
});

const click = (element) => act(async () => fireEvent.click(element));
const restarts = () => invoked.filter((command) => command === 'plugin:process|restart').length;

describe('the engine choice', () => {
  it.each([
    [undefined, 'libmpv'], [null, 'libmpv'], ['libmpv', 'libmpv'], ['LibMPV', 'libmpv'], ['sidecar', 'sidecar'],
    ['mpv', 'sidecar'], [true, 'sidecar'], ['', 'sidecar'],
  ])('reads the setting %j as the %s engine, as the native side does', (value, engine) => {
    expect(engineOf(value)).toBe(engine);
  });

  it('stores the other engine and offers a restart; the current one opens nothing', async () => {
    const onChange = renderScreen();
    expect(screen.getAllByText('Embedded libmpv (Default)')).toHaveLength(2);
    await click(screen.getByRole('radio', { name: /Embedded libmpv/ }));
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.queryByRole('alertdialog')).toBeNull();

    await click(screen.getByRole('radio', { name: /Standalone Sidecar/ }));
    expect(onChange).toHaveBeenCalledWith('playerEngine', 'sidecar');
    expect(screen.getByRole('alertdialog').textContent).toContain('Changing the playback engine');
    await click(screen.getByText('Later'));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(restarts()).toBe(0);
  });
});

describe('the restart offer', () => {
  it('restarts only once the write has succeeded, and not at all when it failed', async () => {
    let finish;
    const onChange = renderScreen({ answer: () => new Promise((resolve) => { finish = resolve; }) });
    fireEvent.change(screen.getByLabelText('MPV Parameters'), { target: { value: '  --cache=no  ' } });
    await click(screen.getByText('Save Changes'));
    await click(screen.getByText('Yes, Restart Now'));
    expect(onChange).toHaveBeenCalledWith('mpvParams', '--cache=no');
    expect(restarts()).toBe(0);
    await act(async () => finish({ success: true }));
    expect(restarts()).toBe(1);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('shows the write failure and keeps the dialog', async () => {
    renderScreen({ answer: () => Promise.resolve({ success: false, error: 'disk full' }) });
    await click(screen.getByLabelText('Enable Hardware Video Acceleration (--hwdec=auto)'));
    await click(screen.getByText('Yes, Restart Now'));
    expect(screen.getByRole('alert').textContent).toContain('disk full');
    expect(restarts()).toBe(0);
  });

  it('leaves the hardware box on the stored value until saved, and the background click saves nothing', async () => {
    const onChange = renderScreen();
    const box = screen.getByLabelText('Enable Hardware Video Acceleration (--hwdec=auto)');
    await click(box);
    expect(box.checked).toBe(true);
    await act(async () => fireEvent.mouseDown(document.querySelector('.modal-backdrop')));
    expect(onChange).not.toHaveBeenCalled();
    await click(box);
    await click(screen.getByText('No, Save Only'));
    expect(onChange).toHaveBeenCalledWith('mpvHwdecEnabled', false);
    expect(restarts()).toBe(0);
  });
});

describe('the parameter editor', () => {
  it('locks the hardware box while the text names --hwdec in any case, before saving', () => {
    renderScreen();
    const box = screen.getByLabelText('Enable Hardware Video Acceleration (--hwdec=auto)');
    const editor = screen.getByLabelText('MPV Parameters');
    fireEvent.change(editor, { target: { value: '--cache=yes\n--HWDEC=vaapi' } });
    expect(box.disabled).toBe(true);
    expect(screen.getByText('Managed by custom parameter below')).toBeTruthy();
    fireEvent.change(editor, { target: { value: '--cache=yes\n--hwdecs' } });
    expect(box.disabled).toBe(false);
  });

  it('resets only after the confirm dialog says yes', async () => {
    const onChange = renderScreen();
    await click(screen.getByText('Reset to Defaults'));
    await click(screen.getByText('Cancel'));
    expect(onChange).not.toHaveBeenCalled();
    await click(screen.getByText('Reset to Defaults'));
    await click(screen.getAllByText('Reset to Defaults').at(-1));
    expect(onChange).toHaveBeenCalledWith('mpvParams', RECOMMENDED_MPV_PARAMS);
    expect(screen.getByLabelText('MPV Parameters').value).toBe(RECOMMENDED_MPV_PARAMS);
    expect(screen.getByText('Saved').disabled).toBe(true);
  });
});

describe('the reconnect fields', () => {
  it.each([
    ['abc', '10'], ['0', '10'], ['2', '3'], ['75', '60'], ['7', '7'], ['30', '30'],
  ])('watchdog text %s is stored as %s on leaving the field', (typed, stored) => {
    const onChange = renderScreen({ initialSubTab: 'reconnect' });
    const field = screen.getByLabelText('Stall Detection Timeout');
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.blur(field);
    expect(onChange).toHaveBeenLastCalledWith('streamWatchdogSeconds', Number(stored));
    expect(field.value).toBe(stored);
    expect(Boolean(screen.queryByText(/Values below 8s/))).toBe(Number(stored) < 8);
  });

  it.each([
    [true, false, true],
    [true, true, false],
    [false, false, false],
  ])('with autoswap %s and stall detection %s, switching event reconnect off is refused: %s', async (autoSwap, stall, refused) => {
    const onChange = renderScreen({
      initialSubTab: 'reconnect', autoSwapDeadStreams: autoSwap, initial: { useEventBasedReconnect: true, stallDetectionEnabled: stall },
    });
    const events = screen.getByLabelText(/^Event-Based Reconnect/);
    await click(events);
    expect(events.checked).toBe(refused);
    expect(onChange.mock.calls.some(([key]) => key === 'useEventBasedReconnect')).toBe(!refused);
    expect(useToastStore.getState().toasts.map((toast) => toast.type)).toEqual(refused ? ['error'] : []);
  });
});

describe('the number fields handed over on each edit', () => {
  it.each([
    ['Skip Button Duration', '45', 30, 'skipintro', 'skipIntroTimerSeconds'],
    ['Skip Button Duration', '', 10, 'skipintro', 'skipIntroTimerSeconds'],
    ['Skip Button Duration', '2', 3, 'skipintro', 'skipIntroTimerSeconds'],
    ['End Padding', '130', 120, 'catchup', 'catchupEndPadding'],
    ['End Padding', '-5', 0, 'catchup', 'catchupEndPadding'],
    ['Start Padding', '61', 60, 'catchup', 'catchupStartPadding'],
  ])('%s typed %j hands over %s', (label, typed, handed, tab, key) => {
    const onChange = renderScreen({ initialSubTab: tab, initial: { [key]: 7 } });
    fireEvent.change(screen.getByLabelText(label), { target: { value: typed } });
    expect(onChange).toHaveBeenLastCalledWith(key, handed);
  });
});

describe('the cache screen', () => {
  function renderCache(bytes) {
    const onChange = vi.fn();
    const view = render(<CacheTimeshiftSettings enabled bytes={bytes} offset={5} onChange={onChange} />);
    return { onChange, view };
  }

  it('opens a stored size that is no preset in custom mode, in whole MiB', () => {
    renderCache(300000000);
    expect(screen.getByText('Custom').getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByLabelText('Custom Size (MB)').value).toBe('286');
  });

  it.each([['15', null], ['16384.5', null], ['abc', null], ['16', 16777216], ['16384', 17179869184]])(
    'custom text %s hands over %s',
    async (typed, bytes) => {
      const { onChange } = renderCache(300000000);
      fireEvent.change(screen.getByLabelText('Custom Size (MB)'), { target: { value: typed } });
      await click(screen.getByText('Apply'));
      if (bytes === null) {
        expect(onChange).not.toHaveBeenCalled();
        expect(screen.getByRole('alert').textContent).toBe('Enter a whole number between 16 and 16384 MB.');
      } else {
        expect(onChange).toHaveBeenCalledWith(true, bytes, 5);
        expect(screen.queryByRole('alert')).toBeNull();
      }
    },
  );

  it('hands over a preset whole beyond 32 bits and shows the rewind estimates', async () => {
    const { onChange } = renderCache(268435456);
    expect(screen.getByText('256 MB').getAttribute('aria-pressed')).toBe('true');
    expect([...document.querySelectorAll('.cache-settings-estimates td:last-child')].map((cell) => cell.textContent))
      .toEqual(['~9 min', '~4 min', '~2 min']);
    await click(screen.getByText('4 GB'));
    expect(onChange).toHaveBeenCalledWith(true, 4294967296, 5);
  });

  it('shows only the switch while time shift is off', () => {
    render(<CacheTimeshiftSettings enabled={false} bytes={268435456} offset={0} onChange={() => {}} />);
    expect(screen.getByLabelText(/^Enable Time Shift/).checked).toBe(false);
    expect(screen.queryByText('Check MPV Cache Settings')).toBeNull();
    expect(screen.queryByText('Cache Size')).toBeNull();
  });
});
