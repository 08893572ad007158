import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import '../../i18n/index.js';
import StremPlaybackPanel from './StremPlaybackPanel.jsx';

describe('the Strem Playback panel', () => {
  it('starts from the defaults and sends each change by its key', () => {
    const onChange = vi.fn();
    const { rerender } = render(<StremPlaybackPanel settings={{}} onChange={onChange} />);
    expect(screen.getByRole('radio', { name: 'Show Picker' }).getAttribute('aria-checked')).toBe('true');
    expect(screen.getByLabelText('Hover Details').checked).toBe(true);
    expect(screen.queryByText(/Cache Expiration/)).toBeNull();
    fireEvent.click(screen.getByRole('radio', { name: 'Auto-play' }));
    fireEvent.click(screen.getByLabelText('Hover Details'));
    fireEvent.click(screen.getByLabelText('Cache Fetch Results'));
    expect(onChange.mock.calls).toEqual([
      ['stremioStreamPickerMode', 'autoplay'], ['showHoverDetails', false], ['stremioCacheFetchResults', true],
    ]);

    rerender(<StremPlaybackPanel settings={{ stremioCacheFetchResults: true, stremioCacheFetchTimeout: 99 }} onChange={onChange} />);
    const slider = screen.getByLabelText('Cache Expiration (30m)');
    expect([slider.min, slider.max, slider.value]).toEqual(['1', '30', '30']);
    fireEvent.change(slider, { target: { value: '12' } });
    expect(onChange).toHaveBeenLastCalledWith('stremioCacheFetchTimeout', 12);
  });

  it('holds the Stremio badge settings', () => {
    const onChange = vi.fn();
    render(<StremPlaybackPanel settings={{ stremioBadgeSize: 120 }} onChange={onChange} />);
    fireEvent.click(screen.getByLabelText('Enable Badges'));
    expect(onChange).toHaveBeenLastCalledWith('showStremioStreamBadges', false);
    expect(screen.getByText('Badge Scale (120%)')).toBeTruthy();
  });
});
