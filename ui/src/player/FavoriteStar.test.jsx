import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import '../i18n/index.js';
import FavoriteStar from './FavoriteStar.jsx';
import { useFavoriteOverrides } from './favoriteOverrides.js';

describe('favourite star', () => {
  it('shows the change at once, reports a good write and reverts a failed one', async () => {
    const onToggle = vi.fn();
    let fail = false;
    const setFavorite = vi.fn(async () => {
      if (fail) throw new Error('database is locked');
      return true;
    });
    const outer = vi.fn();
    render(<div onClick={outer}><FavoriteStar streamId="s1" isFavorite={false} onToggle={onToggle} setFavorite={setFavorite} /></div>);
    const star = screen.getByRole('button');
    expect(star.textContent).toBe('☆');
    expect(star.title).toBe('Add to favorites');
    await act(async () => { fireEvent.click(star); });
    expect(setFavorite).toHaveBeenCalledWith('s1', true);
    expect(onToggle).toHaveBeenCalledWith(true);
    expect(star.textContent).toBe('★');
    expect(star.title).toBe('Remove from favorites');
    expect(outer).not.toHaveBeenCalled();

    fail = true;
    await act(async () => { fireEvent.click(star); });
    expect(setFavorite).toHaveBeenLastCalledWith('s1', false);
    expect(star.textContent).toBe('★');
    expect(onToggle).toHaveBeenCalledTimes(1);
    act(() => useFavoriteOverrides.setState({ overrides: {} }));
  });
});
