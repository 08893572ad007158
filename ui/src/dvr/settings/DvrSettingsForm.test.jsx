import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import '../../i18n/index.js';
import { useSettingsStore } from '../../settings/store.js';
import { openAccess, rows } from '../../library/access/testing.js';
import { DvrSettingsForm } from './DvrSettingsForm.jsx';

const stored = (file) => Object.fromEntries(rows(file, 'SELECT key, value FROM dvr_settings').map((r) => [r.key, r.value]));

async function openForm({ texts = {}, failing = [], chooseFolder = vi.fn(async () => null), load } = {}) {
  const { access, file } = await openAccess();
  for (const [key, value] of Object.entries(texts)) {
    file.run('INSERT INTO dvr_settings (key, value) VALUES (?, ?)', [key, value]);
  }
  const failingKeys = new Set(failing);
  const used = {
    ...access,
    getDvrSettingTexts: load ?? access.getDvrSettingTexts,
    saveDvrSetting: (key, value) => (failingKeys.has(key) ? Promise.reject('disk full') : access.saveDvrSetting(key, value)),
  };
  const view = render(<DvrSettingsForm access={used} chooseFolder={chooseFolder} />);
  await screen.findByText('Storage Location');
  return { file, view, used, chooseFolder, failingKeys };
}

const sliderText = (label) => screen.getByLabelText(label).closest('.slider-row').querySelector('output').textContent;
const checkbox = (label) => screen.getByLabelText(new RegExp(`^${label}`));

let updateSettings;
beforeEach(() => {
  updateSettings = vi.fn(async () => ({ success: true }));
  window.storage = { updateSettings, debouncedUpdateSettings: vi.fn() };
  useSettingsStore.setState({ downloadsPath: '', separateDownloadFolders: true });
});
afterEach(() => {
  delete window.storage;
});

describe('the DVR settings form', { timeout: 60_000 }, () => {
  it('shows only "Loading…" until the settings arrive, then the defaults of an empty table, writing nothing', async () => {
    const { access, file } = await openAccess();
    let release;
    const gate = new Promise((resolve) => { release = resolve; });
    render(<DvrSettingsForm access={{ ...access, getDvrSettingTexts: () => gate.then(access.getDvrSettingTexts) }} />);
    expect(screen.getByText('Loading…')).toBeTruthy();
    expect(screen.queryByText('Storage Location')).toBeNull();
    await act(async () => release());

    expect(await screen.findByText('Storage path is required for recordings to work', { exact: false })).toBeTruthy();
    expect(screen.getByLabelText('Storage Location').value).toBe('');
    expect(sliderText('Start Padding')).toBe('1 min');
    expect(sliderText('End Padding')).toBe('5 mins');
    expect(screen.getByLabelText('Custom End Padding (minutes)').value).toBe('5');
    expect(checkbox('Auto-Cleanup').checked).toBe(false);
    expect(screen.queryByLabelText('Max Disk Usage Threshold')).toBeNull();
    expect(screen.queryByLabelText('Keep Recordings For')).toBeNull();
    expect(screen.getByLabelText('Auto-Convert Recordings').value).toBe('none');
    expect(checkbox('Allow Non-Standard HLS Extensions').checked).toBe(false);
    expect(screen.getByLabelText('Reconnect Strategy').value).toBe('auto');
    expect(screen.getByLabelText('Input arguments').value).toBe('');
    expect(screen.getByLabelText('Output arguments').value).toBe('');
    expect(stored(file)).toEqual({});
  });

  it('keeps the initial values on screen when the load fails', async () => {
    await openForm({ load: () => Promise.reject('no database') });
    expect(sliderText('End Padding')).toBe('5 mins');
    expect(screen.getByLabelText('Custom End Padding (minutes)').value).toBe('');
  });

  it('shows stored paddings of 0 as 0 seconds', async () => {
    await openForm({ texts: { default_start_padding_sec: '0', default_end_padding_sec: '0' } });
    expect(sliderText('Start Padding')).toBe('0s');
    expect(sliderText('End Padding')).toBe('0s');
    expect(screen.getByLabelText('Custom End Padding (minutes)').value).toBe('0');
  });

  it('saves a moved slider at once, rewriting the custom minutes with the end padding', async () => {
    const { file } = await openForm();
    fireEvent.change(screen.getByLabelText('Start Padding'), { target: { value: '45' } });
    fireEvent.change(screen.getByLabelText('End Padding'), { target: { value: '330' } });
    await waitFor(() => expect(stored(file)).toEqual({ default_start_padding_sec: '45', default_end_padding_sec: '330' }));
    expect(sliderText('Start Padding')).toBe('45s');
    expect(screen.getByLabelText('Custom End Padding (minutes)').value).toBe('5.5');
  });

  it('stores custom minutes by Save, stretching the end slider for a longer padding', async () => {
    const { file } = await openForm();
    const custom = screen.getByLabelText('Custom End Padding (minutes)');
    const save = screen.getByRole('button', { name: 'Save' });
    for (const unusable of ['', '-1']) {
      fireEvent.change(custom, { target: { value: unusable } });
      expect(save.disabled).toBe(true);
    }
    fireEvent.change(custom, { target: { value: '2.5' } });
    fireEvent.click(save);
    await waitFor(() => expect(stored(file).default_end_padding_sec).toBe('150'));
    expect(sliderText('End Padding')).toBe('2 mins');

    fireEvent.change(custom, { target: { value: '20' } });
    fireEvent.click(save);
    await waitFor(() => expect(stored(file).default_end_padding_sec).toBe('1200'));
    expect(screen.getByLabelText('End Padding').max).toBe('1200');
    expect(screen.getByLabelText('End Padding').value).toBe('1200');
    expect(screen.getByText('20 mins', { selector: '.dvr-settings-ends span' })).toBeTruthy();
  });

  it('keeps recordings indefinitely as null, shown so again on the next opening', async () => {
    const { file, view, used } = await openForm({ texts: { auto_cleanup_enabled: 'true' } });
    const keep = screen.getByLabelText('Keep Recordings For');
    expect(keep.value).toBe('30');
    fireEvent.change(keep, { target: { value: 'none' } });
    await waitFor(() => expect(stored(file).keep_recordings_days).toBe('null'));
    view.unmount();

    render(<DvrSettingsForm access={used} />);
    const reopened = await screen.findByLabelText('Keep Recordings For');
    expect(reopened.value).toBe('none');
    expect(reopened.selectedOptions[0].textContent).toBe('Indefinitely (Until space is needed)');
    fireEvent.change(reopened, { target: { value: '7' } });
    await waitFor(() => expect(stored(file).keep_recordings_days).toBe('7'));
  });

  it('offers a stored number of days that is none of the choices as its own option', async () => {
    await openForm({ texts: { auto_cleanup_enabled: 'true', keep_recordings_days: '45' } });
    const keep = screen.getByLabelText('Keep Recordings For');
    expect(keep.value).toBe('45');
    expect([...keep.options].map((o) => o.textContent)).toEqual([
      'Indefinitely (Until space is needed)', '7 Days', '14 Days', '30 Days', '45 Days', '90 Days',
    ]);
  });

  it.each([['always', 'aggressive'], [' ON ', 'aggressive'], ['disabled', 'off'], ['sometimes', 'auto']])(
    'loads the reconnect strategy %j as %j and writes nothing back',
    async (text, choice) => {
      const { file } = await openForm({ texts: { reconnect_strategy: text } });
      expect(screen.getByLabelText('Reconnect Strategy').value).toBe(choice);
      expect(stored(file)).toEqual({ reconnect_strategy: text });
    },
  );

  it('loads the two recorder switches as the recorder reads them', async () => {
    await openForm({ texts: { auto_cleanup_enabled: '"true"', allow_permissive_hls_extensions: '"true"' } });
    expect(checkbox('Auto-Cleanup').checked).toBe(false);
    expect(checkbox('Allow Non-Standard HLS Extensions').checked).toBe(true);
  });

  it('saves a valid argument text trimmed when the field is left, and never an invalid one', async () => {
    const { file } = await openForm();
    const output = screen.getByLabelText('Output arguments');
    const input = screen.getByLabelText('Input arguments');
    for (const [field, text, warning] of [
      [output, '-sn -y out.ts', '⚠️ "-y" is set by the app and cannot be changed here.'],
      [output, '-f tee', '⚠️ -f is not an allowed option'],
      [input, '-map 0', '⚠️ -map is not an allowed option'],
    ]) {
      fireEvent.change(field, { target: { value: text } });
      expect(screen.getByText(warning)).toBeTruthy();
      fireEvent.blur(field);
    }
    fireEvent.change(output, { target: { value: '' } });
    fireEvent.change(input, { target: { value: '  -headers "X-A: 1"  ' } });
    expect(screen.queryByText(/allowed option|set by the app/)).toBeNull();
    fireEvent.blur(input);
    await waitFor(() => expect(stored(file)).toEqual({ extra_input_args: '-headers "X-A: 1"' }));
    expect(input.value).toBe('-headers "X-A: 1"');
  });

  it('reports a failing save under its control and shows the stored value again', async () => {
    const { file, failingKeys } = await openForm({
      texts: { extra_output_args: '-sn' }, failing: ['auto_cleanup_enabled', 'extra_output_args', 'default_end_padding_sec', 'separate_download_folders'],
    });
    fireEvent.click(checkbox('Auto-Cleanup'));
    const cleanupError = await screen.findByText('Not saved: disk full');
    expect(checkbox('Auto-Cleanup').checked).toBe(false);
    expect(checkbox('Auto-Cleanup').closest('label').nextElementSibling).toBe(cleanupError);
    expect(screen.queryByLabelText('Max Disk Usage Threshold')).toBeNull();

    const output = screen.getByLabelText('Output arguments');
    fireEvent.change(output, { target: { value: '-dn' } });
    fireEvent.blur(output);
    await waitFor(() => expect(screen.getAllByText('Not saved: disk full')).toHaveLength(2));
    expect(output.value).toBe('-sn');

    fireEvent.change(screen.getByLabelText('Custom End Padding (minutes)'), { target: { value: '10' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.getAllByText('Not saved: disk full')).toHaveLength(3));
    expect(sliderText('End Padding')).toBe('5 mins');
    expect(screen.getByLabelText('Custom End Padding (minutes)').value).toBe('5');
    expect(stored(file)).toEqual({ extra_output_args: '-sn' });

    fireEvent.click(checkbox('Organize Downloads into Subfolders'));
    await waitFor(() => expect(screen.getAllByText('Not saved: disk full')).toHaveLength(4));
    expect(useSettingsStore.getState().separateDownloadFolders).toBe(true);
    expect(checkbox('Organize Downloads into Subfolders').checked).toBe(true);

    // Once a save goes through, its error line goes.
    failingKeys.delete('auto_cleanup_enabled');
    fireEvent.click(checkbox('Auto-Cleanup'));
    await waitFor(() => expect(stored(file).auto_cleanup_enabled).toBe('true'));
    expect(screen.getAllByText('Not saved: disk full')).toHaveLength(3);
    expect(checkbox('Auto-Cleanup').checked).toBe(true);
  });

  it('lets only the latest of quick saves of one key decide what the control shows', async () => {
    const { access } = await openAccess();
    const answers = [];
    const saveDvrSetting = (key, value) => new Promise((resolve, reject) => answers.push({ value, resolve, reject }));
    render(<DvrSettingsForm access={{ ...access, saveDvrSetting }} />);
    const slider = await screen.findByLabelText('Start Padding');
    fireEvent.change(slider, { target: { value: '30' } });
    fireEvent.change(slider, { target: { value: '45' } });
    await act(async () => answers[0].reject('busy'));
    expect(sliderText('Start Padding')).toBe('45s');
    expect(screen.queryByText(/Not saved/)).toBeNull();
    await act(async () => answers[1].reject('busy'));
    expect(sliderText('Start Padding')).toBe('1 min');
    expect(screen.getByText('Not saved: busy')).toBeTruthy();
  });

  it('stores a chosen storage folder and tells a dialog that cannot open in an error dialog', async () => {
    const chooseFolder = vi.fn(async () => '/media/rec');
    const { file } = await openForm({ chooseFolder });
    fireEvent.click(screen.getAllByRole('button', { name: 'Browse' })[0]);
    await waitFor(() => expect(stored(file).storage_path).toBe('/media/rec'));
    expect(chooseFolder).toHaveBeenCalledWith('Select DVR Storage Directory');
    expect(screen.getByLabelText('Storage Location').value).toBe('/media/rec');
    expect(screen.queryByText('Storage path is required for recordings to work', { exact: false })).toBeNull();

    chooseFolder.mockResolvedValueOnce(null);
    fireEvent.click(screen.getAllByRole('button', { name: 'Browse' })[0]);
    await waitFor(() => expect(chooseFolder).toHaveBeenCalledTimes(2));
    expect(screen.getByLabelText('Storage Location').value).toBe('/media/rec');

    chooseFolder.mockRejectedValueOnce('no portal');
    fireEvent.click(screen.getAllByRole('button', { name: 'Browse' })[0]);
    expect(await screen.findByRole('alertdialog')).toBeTruthy();
    expect(screen.getByText('Failed to select directory')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('keeps the downloads folder and subfolder switch in the application settings, the switch also as a row', async () => {
    const chooseFolder = vi.fn(async () => '/media/downloads');
    const { file } = await openForm({ chooseFolder, texts: { separate_download_folders: 'false' } });
    expect(useSettingsStore.getState().separateDownloadFolders).toBe(false);
    expect(checkbox('Organize Downloads into Subfolders').checked).toBe(false);
    expect(screen.getByLabelText('Downloads Location').placeholder).toBe('Ask every time');

    fireEvent.click(screen.getAllByRole('button', { name: 'Browse' })[1]);
    await waitFor(() => expect(useSettingsStore.getState().downloadsPath).toBe('/media/downloads'));
    expect(chooseFolder).toHaveBeenCalledWith('Select Media Downloads Directory');
    expect(screen.getByLabelText('Downloads Location').value).toBe('/media/downloads');

    fireEvent.click(checkbox('Organize Downloads into Subfolders'));
    await waitFor(() => expect(stored(file).separate_download_folders).toBe('true'));
    expect(useSettingsStore.getState().separateDownloadFolders).toBe(true);
    expect(updateSettings).toHaveBeenCalledWith({ separateDownloadFolders: true });

    chooseFolder.mockRejectedValueOnce('no portal');
    fireEvent.click(screen.getAllByRole('button', { name: 'Browse' })[1]);
    expect(await screen.findByText('Failed to select downloads directory')).toBeTruthy();
  });
});
