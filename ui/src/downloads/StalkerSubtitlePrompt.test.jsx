import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { create } from 'zustand';
import '../i18n/index.js';
import StalkerSubtitlePrompt from './StalkerSubtitlePrompt.jsx';
import DownloadIndicator from './DownloadIndicator.jsx';

afterEach(cleanup);

function fakeStore(state) {
  const confirmStalkerDownload = vi.fn();
  const cancelStalkerDownload = vi.fn();
  const store = create(() => ({ downloads: [], pendingStalkerDownload: null, confirmStalkerDownload, cancelStalkerDownload, ...state }));
  return { store, confirmStalkerDownload, cancelStalkerDownload };
}

describe('the Stalker subtitle prompt', () => {
  it('shows only while a download waits, and each button gives its answer', () => {
    const { store, confirmStalkerDownload, cancelStalkerDownload } = fakeStore({});
    const { container } = render(<StalkerSubtitlePrompt store={store} />);
    expect(container.innerHTML).toBe('');
    act(() => store.setState({ pendingStalkerDownload: { title: 'Film (2019)' } }));
    expect(screen.getByRole('dialog', { name: 'Extract Subtitles?' }).textContent).toContain('Film (2019)');
    expect(screen.getAllByRole('button').map((button) => button.textContent)).toEqual(['Extract Subtitles', 'Download Video Only', 'Cancel']);
    fireEvent.click(screen.getByText('Extract Subtitles'));
    fireEvent.click(screen.getByText('Download Video Only'));
    fireEvent.click(screen.getByText('Film (2019)'));
    expect(confirmStalkerDownload.mock.calls).toEqual([[true], [false]]);
    expect(cancelStalkerDownload).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector('.stalker-sub-modal-backdrop'));
    fireEvent.click(screen.getByText('Cancel'));
    expect(cancelStalkerDownload).toHaveBeenCalledTimes(2);
  });
});

describe('the download indicator', () => {
  it('counts running downloads and shows nothing while none runs', () => {
    const { store } = fakeStore({ downloads: [{ status: 'queued' }, { status: 'completed' }] });
    render(<DownloadIndicator store={store} />);
    expect(screen.queryByTestId('download-indicator')).toBeNull();
    act(() => store.setState({ downloads: [{ status: 'downloading' }, { status: 'queued' }] }));
    expect(screen.getByRole('status', { name: '1 download running' }).textContent).toBe('1');
  });
});
