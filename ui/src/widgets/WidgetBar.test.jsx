import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import '../i18n/index.js';
import { openLibrary } from '../test/libraryHarness.js';
import { WidgetBar } from './WidgetBar.jsx';

const holder = vi.hoisted(() => ({ db: null }));
vi.mock('../library/index.js', async (importOriginal) => ({
  ...(await importOriginal()),
  db: (await import('../test/libraryDb.js')).dbOf(holder),
}));

const recent = (...entries) => localStorage.setItem('kemra_recent_channels',
  JSON.stringify(entries.map(([streamId, channelName], index) => ({ streamId, channelName, timestamp: 100 - index }))));

beforeEach(async () => {
  localStorage.clear();
  ({ db: holder.db } = await openLibrary());
  await holder.db.execute(
    "INSERT INTO channels (stream_id, source_id, category_ids, name, enabled, live) VALUES ('s1', 'src', '[]', 'Alpha', 1, 1)",
  );
});

const bar = (context, onMove = () => {}) => render(
  <WidgetBar keys={['recent', 'whats-next']} onMove={onMove} context={{
    controlsVisible: true, activeView: 'none', onDemand: false, channel: { stream_id: 's1', name: 'Alpha' }, onPlay: () => {}, ...context,
  }} />,
);

describe('the widget bar', () => {
  it('draws the recent channels with the playing one marked, and moves only inward', () => {
    recent(['s1', 'Alpha'], ['gone', 'Gone Channel']);
    const onMove = vi.fn();
    bar({}, onMove);
    expect(screen.getByText('Recent 10')).toBeTruthy();
    expect(screen.getByText('What’s Next')).toBeTruthy();
    expect(screen.getByText('Alpha', { selector: 'li .home-widget__name' }).closest('li').getAttribute('aria-current')).toBe('true');
    const [left, right, nextLeft, nextRight] = screen.getAllByRole('button', { name: /Move (Left|Right)/ });
    expect([left.disabled, right.disabled, nextLeft.disabled, nextRight.disabled]).toEqual([true, false, false, true]);
    fireEvent.click(right);
    expect(onMove).toHaveBeenCalledWith('recent', 1);
  });

  it('plays a recent entry\'s library row, and nothing for a channel the library no longer has', async () => {
    recent(['gone', 'Gone Channel'], ['s1', 'Alpha']);
    const onPlay = vi.fn();
    bar({ onPlay, channel: null });
    fireEvent.keyDown(screen.getByText('Gone Channel').closest('li'), { key: 'Enter' });
    fireEvent.click(screen.getByText('Alpha').closest('li'));
    await waitFor(() => expect(onPlay).toHaveBeenCalledTimes(1));
    expect(onPlay.mock.calls[0][0]).toMatchObject({ stream_id: 's1', name: 'Alpha' });
  });

  it.each([
    ['the controls are hidden', { controlsVisible: false }],
    ['a view covers the player', { activeView: 'guide' }],
    ['an on-demand item plays', { onDemand: true }],
  ])('draws no widget while %s', (_case, context) => {
    recent(['s1', 'Alpha']);
    bar(context);
    expect(screen.queryByRole('region')).toBeNull();
    expect(screen.queryByText('Recent 10')).toBeNull();
    expect(screen.queryByText('What’s Next')).toBeNull();
  });

  it('says when the guide knows nothing after the current programme', async () => {
    bar({});
    expect(await screen.findByText('No upcoming program in guide')).toBeTruthy();
  });
});
