import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/index.js';
import CategoryMenu from './CategoryMenu.jsx';
import PlaylistMenu from './PlaylistMenu.jsx';

const at = { x: 40, y: 60 };
afterEach(() => { delete window.openChannelProbe; });

describe('sidebar menus', () => {
  it('leaves out entries whose handler has not come, and closes before running a chosen one', () => {
    const order = [];
    const onClose = vi.fn(() => order.push('close'));
    render(<PlaylistMenu playlistId="p1" playlistName="Mine" position={at} onClose={onClose}
      onRename={(id) => order.push(`rename ${id}`)} onDelete={() => {}} />);
    expect(screen.queryByText('Edit contents')).toBeNull();
    expect(screen.queryByText('Export M3U')).toBeNull();
    fireEvent.click(screen.getByText('Rename'));
    expect(order).toEqual(['close', 'rename p1']);
  });

  it('closes on Escape and on a press outside, not on a press inside', () => {
    const onClose = vi.fn();
    render(<PlaylistMenu playlistId="p1" playlistName="Mine" position={at} onClose={onClose} onRename={() => {}} />);
    fireEvent.mouseDown(screen.getByText('Rename'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.body);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('offers probing only while the page has a probe opener', () => {
    const props = { categoryId: 'c1', categoryName: 'News', sourceId: 's1', position: at, onClose: () => {} };
    const { unmount } = render(<CategoryMenu {...props} />);
    expect(screen.queryByText('📡 Probe Category Streams...')).toBeNull();
    unmount();
    window.openChannelProbe = vi.fn();
    render(<CategoryMenu {...props} />);
    fireEvent.click(screen.getByText('📡 Probe Category Streams...'));
    expect(window.openChannelProbe).toHaveBeenCalledWith('s1', 'c1');
  });

  it('adds the category to a chosen playlist, marking it while it runs, then closes', async () => {
    let finish;
    const access = { addCategoryToPlaylist: vi.fn(() => new Promise((resolve) => { finish = resolve; })) };
    const loadTargets = async () => [{ id: 'p1', name: 'Mine', isSource: false }, { id: 's2', name: 'Other', isSource: true }];
    const onClose = vi.fn();
    render(<CategoryMenu categoryId="c1" categoryName="News" sourceId="s1" position={at} onClose={onClose}
      access={access} loadTargets={loadTargets} />);
    fireEvent.click(screen.getByText('Add to playlist →'));
    fireEvent.click(await screen.findByText('Mine'));
    await screen.findByText('⏳ Mine');
    expect(access.addCategoryToPlaylist).toHaveBeenCalledWith('p1', 's1', 'c1');
    expect(onClose).not.toHaveBeenCalled();
    finish(7);
    await waitFor(() => expect(onClose).toHaveBeenCalled());
  });

  it('says so when there is nowhere to add a category', async () => {
    render(<CategoryMenu categoryId="c1" categoryName="News" sourceId="s1" position={at} onClose={() => {}}
      loadTargets={async () => []} />);
    fireEvent.click(screen.getByText('Add to playlist →'));
    expect(await screen.findByText('No playlists yet')).toBeTruthy();
  });
});
