import { Profiler } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import '../i18n/index.js';
import { useSettingsStore } from '../settings/store.js';
import { SETTINGS_DEFAULTS } from '../settings/defaults.js';
import { importedEntry, parseThemeImport } from '../theme/savedThemes.js';
import ThemeScreen from './ThemeScreen.jsx';
import OptimizationScreen from './OptimizationScreen.jsx';
import SettingsPanel from '../app/settingsPanel/SettingsPanel.jsx';
import UiScreen from './UiScreen.jsx';

const reset = () => useSettingsStore.setState({
  theme: 'dark-cyan', customThemeConfig: SETTINGS_DEFAULTS.customThemeConfig, savedCustomThemes: [], modernUiEnabled: 'v3',
  layoutSettingsLoaded: true,
});

describe('theme imports', { timeout: 60_000 }, () => {
  it.each([
    ['[1, 2]', 'Not a valid theme configuration (missing backgroundType)'],
    ['null', 'Invalid theme config object'],
    ['"text"', 'Invalid theme config object'],
    ['{"accentColor": "#fff"}', 'Not a valid theme configuration (missing backgroundType)'],
    ['{oops', /^Failed to parse JSON string: .+/],
  ])('refuses %s', (text, message) => {
    reset();
    render(<SettingsPanel initialTab="theme" onClose={() => {}} />);
    fireEvent.click(screen.getByRole('tab', { name: 'Custom Theme' }));
    fireEvent.change(screen.getByLabelText('Paste a theme configuration (JSON)'), { target: { value: text } });
    fireEvent.click(screen.getByRole('button', { name: 'Import' }));
    expect(screen.getByRole('alert').textContent).toMatch(message);
    expect(useSettingsStore.getState().savedCustomThemes).toEqual([]);
    expect(useSettingsStore.getState().theme).toBe('dark-cyan');
  });

  it('adds, applies and selects a good import', () => {
    reset();
    render(<SettingsPanel initialTab="theme" onClose={() => {}} />);
    fireEvent.click(screen.getByRole('tab', { name: 'Custom Theme' }));
    fireEvent.change(screen.getByLabelText('Paste a theme configuration (JSON)'), {
      target: { value: JSON.stringify({ backgroundType: 'solid', backgroundColor: '#123456', themeName: 'Deep' }) },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Import' }));
    const state = useSettingsStore.getState();
    expect(state.theme).toBe('custom');
    expect(state.customThemeConfig).toEqual({ backgroundType: 'solid', backgroundColor: '#123456' });
    expect(state.savedCustomThemes).toEqual([expect.objectContaining({ themeName: 'Deep', id: expect.stringMatching(/^custom-\d+$/) })]);
    expect(screen.getByText('Theme imported successfully!')).toBeTruthy();
    expect(screen.getByText('Deep')).toBeTruthy();
  });

  it('gives an import whose id is already saved a new id', () => {
    const saved = [{ id: 'custom-5', themeName: 'A' }, { id: 'custom-100', themeName: 'B' }];
    expect(importedEntry({ id: 'custom-5', backgroundType: 'solid' }, saved, 100, 'X')).toMatchObject({ id: 'custom-101', themeName: 'X' });
    expect(importedEntry({ id: 'mine', backgroundType: 'solid', themeName: 'M' }, saved, 100, 'X')).toMatchObject({ id: 'mine', themeName: 'M' });
    expect(parseThemeImport('{"backgroundType":"gradient"}')).toEqual({ config: { backgroundType: 'gradient' } });
  });
});

describe('theme screen', { timeout: 60_000 }, () => {
  it.each([
    ['v3', 'dark-cyan', true],
    [undefined, 'dark', true],
    ['v2', 'dark-cyan', false],
    ['v3', 'glass-ocean', false],
    ['v3', 'light', false],
  ])('under design %s with %s offers OLED black: %s', (design, theme, offered) => {
    render(<ThemeScreen theme={theme} modernUiEnabled={design} onThemeChange={() => {}} onCustomThemeConfigChange={() => {}} setOledBlack={() => {}} />);
    expect(Boolean(screen.queryByLabelText(/OLED Black Background/))).toBe(offered);
  });

  it('commits once per tile click and once per editor change', () => {
    reset();
    const commits = [];
    render(
      <Profiler id="host" onRender={(id, phase) => commits.push(phase)}>
        <SettingsPanel initialTab="theme" onClose={() => {}} />
      </Profiler>,
    );
    commits.length = 0;
    fireEvent.click(document.querySelector('[data-theme-id="light"]'));
    expect(commits).toEqual(['update']);
    expect(useSettingsStore.getState().theme).toBe('light');
    fireEvent.click(screen.getByRole('button', { name: 'Customize "Light"' }));
    expect(useSettingsStore.getState().theme).toBe('custom');
    fireEvent.click(screen.getByRole('tab', { name: 'Custom Theme' }));
    commits.length = 0;
    fireEvent.change(screen.getAllByRole('slider')[0], { target: { value: '0.5' } });
    expect(commits).toEqual(['update']);
    expect(useSettingsStore.getState().customThemeConfig.surfaceOpacity).toBe(0.5);
  });
});

describe('typography', () => {
  it('stores an uploaded .ttf font as a data URL with the format truetype and its name', async () => {
    const onFontChange = vi.fn();
    render(<UiScreen settings={{ appFontFamily: 'custom' }} onChange={() => {}} onFontChange={onFontChange} />);
    const file = new File([new Uint8Array([0, 1, 0, 0])], 'My.ttf', { type: 'font/ttf' });
    fireEvent.change(document.querySelector('input[type="file"]'), { target: { files: [file] } });
    await vi.waitFor(() => expect(onFontChange).toHaveBeenCalled());
    expect(onFontChange).toHaveBeenCalledWith('custom', 'data:font/ttf;base64,AAEAAA==', 'truetype', 'My.ttf');
  });
});

describe('optimization screen', () => {
  const open = (answer, restart) => {
    const setHardwareAcceleration = vi.fn(async () => answer);
    render(<OptimizationScreen settings={{ hardwareAcceleration: true }} onChange={() => {}} setHardwareAcceleration={setHardwareAcceleration} restart={restart} />);
    fireEvent.click(screen.getByLabelText(/Enable GPU Hardware Acceleration/));
    expect(screen.getByRole('dialog').textContent).toContain('Restart Required');
    return setHardwareAcceleration;
  };

  it('stores only with "No, Save Only"', async () => {
    const restart = vi.fn();
    const store = open({ success: true }, restart);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'No, Save Only' })));
    expect(store).toHaveBeenCalledWith(false);
    expect(restart).not.toHaveBeenCalled();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('restarts with "Yes, Restart Now" once the write succeeded', async () => {
    const restart = vi.fn(async () => {});
    const store = open({ success: true }, restart);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Yes, Restart Now' })));
    expect(store).toHaveBeenCalledWith(false);
    expect(restart).toHaveBeenCalledTimes(1);
  });

  it('shows the error of a failed write and does not restart', async () => {
    const restart = vi.fn();
    open({ success: false, error: 'disk full' }, restart);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Yes, Restart Now' })));
    expect(restart).not.toHaveBeenCalled();
    expect(screen.getByRole('alert').textContent).toBe('The setting could not be saved: disk full');
  });
});
