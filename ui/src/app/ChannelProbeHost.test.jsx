import { act, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import ChannelProbeHost from './ChannelProbeHost.jsx';

vi.mock('../probe/index.js', () => ({
  ChannelProbeManager: ({ isOpen, onClose, initialSourceId, initialCategoryId, initialChannels }) => (
    <div data-testid="manager" data-open={String(isOpen)}>
      {JSON.stringify([initialSourceId, initialCategoryId, initialChannels])}
      <button type="button" onClick={onClose}>close</button>
    </div>
  ),
}));

describe('ChannelProbeHost', () => {
  it('opens the kept-mounted manager through the page-wide opener and forgets the channel list on close', () => {
    const { unmount } = render(<ChannelProbeHost onPlayChannel={() => {}} />);
    const manager = screen.getByTestId('manager');
    expect(manager.dataset.open).toBe('false');
    act(() => window.openChannelProbe(null, 'group-1', [{ stream_id: 'a' }]));
    expect(manager.dataset.open).toBe('true');
    expect(manager.textContent).toContain('[null,"group-1",[{"stream_id":"a"}]]');
    act(() => screen.getByText('close').click());
    expect(screen.getByTestId('manager')).toBe(manager);
    expect(manager.dataset.open).toBe('false');
    expect(manager.textContent).toContain('[null,"group-1",null]');
    unmount();
    expect(window.openChannelProbe).toBeUndefined();
  });
});
