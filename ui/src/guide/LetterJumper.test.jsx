import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import '../i18n/index.js';
import LetterJumper, { firstIndexByLetter } from './LetterJumper.jsx';

afterEach(cleanup);

const channels = [
  { name: '3sat' }, { name: 'Arte' }, { name: 'zdf', alias: 'Bayern' }, { name: '  Éire TV' }, { name: 'BBC One' },
];

describe('LetterJumper', () => {
  it('keys each letter to its first channel by shown name, accents folded, digits under "#"', () => {
    expect([...firstIndexByLetter(channels)]).toEqual([['#', 0], ['A', 1], ['B', 2], ['E', 3]]);
  });

  it('opens on hover and jumps to the first channel of the chosen letter', () => {
    const onJump = vi.fn();
    const { container } = render(<LetterJumper channels={channels} onJump={onJump} />);
    fireEvent.mouseEnter(container.firstChild);
    expect(screen.getByRole('menuitem', { name: 'Z' }).disabled).toBe(true);
    fireEvent.click(screen.getByRole('menuitem', { name: 'E' }));
    expect(onJump).toHaveBeenCalledWith(3);
    expect(screen.queryByRole('menu')).toBeNull();
  });
});
