import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import '../i18n/index.js';
import TitleBar from './TitleBar.jsx';

afterEach(cleanup);

const props = {
  activeView: 'none',
  hiddenTabs: [],
  searchRef: { current: null },
  searchQuery: '',
  onSearchQuery: vi.fn(),
  onSearchFocus: vi.fn(),
  windowControls: { isMaximized: false, isFullscreen: false },
  searchHistory: { history: [], addToHistory: vi.fn(), removeFromHistory: vi.fn(), clearHistory: vi.fn() },
};

describe('title bar', () => {
  it('leaves the focus order while it is faded out with the player controls', () => {
    const { container, rerender } = render(<TitleBar {...props} visible={false} />);
    const bar = container.querySelector('header.title-bar');
    expect([bar.classList.contains('visible'), bar.hasAttribute('inert')]).toEqual([false, true]);
    rerender(<TitleBar {...props} visible />);
    expect([bar.classList.contains('visible'), bar.hasAttribute('inert')]).toEqual([true, false]);
  });
});
