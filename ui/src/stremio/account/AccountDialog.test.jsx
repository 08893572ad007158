import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import AccountDialog, { accountInitial } from './AccountDialog.jsx';
import { ACCOUNT, openAccount } from './testing.js';

async function open() {
  const setup = await openAccount();
  const onClose = vi.fn();
  render(<AccountDialog store={setup.useStremioAuthStore} onClose={onClose} />);
  return { setup, onClose };
}

const type = (label, value) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const logIn = () => fireEvent.click(screen.getByRole('button', { name: 'Log In' }));

describe('the account dialog', () => {
  it('asks for both fields, warns of the addon merge while addons sync, and shows a refused login', async () => {
    const { setup } = await open();
    type('Email', ACCOUNT.email);
    logIn();
    expect(screen.getByRole('alert').textContent).toBe('Please enter both email and password.');
    expect(setup.fake.requests).toEqual([]);

    expect(screen.queryByText(/will be merged with your Stremio cloud account/)).not.toBeNull();
    fireEvent.click(screen.getByLabelText('Sync Addons'));
    expect(screen.queryByText(/will be merged with your Stremio cloud account/)).toBeNull();

    type('Password', 'wrong');
    logIn();
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('Wrong email or password'));
    expect(screen.getByRole('button', { name: 'Log In' }).disabled).toBe(false);
  });

  it('signs in to who the account names, and out with the switches off', async () => {
    const { setup } = await open();
    type('Email', ACCOUNT.email);
    type('Password', ACCOUNT.password);
    logIn();
    expect(screen.getByRole('button', { name: 'Logging in...' }).disabled).toBe(true);
    await screen.findByText('Vera Viewer');
    await setup.useStremioAuthStore.getState().syncNow();
    expect(screen.getByText('Connected')).not.toBeNull();
    expect(screen.getByText(/^Last Synced: /).textContent).not.toContain('Never');
    fireEvent.click(screen.getByRole('button', { name: 'Log Out' }));
    await screen.findByRole('button', { name: 'Log In' });
    expect(['Sync Library & Watchlist', 'Sync Playback Progress', 'Sync Addons'].map((label) => screen.getByLabelText(label).checked))
      .toEqual([false, false, false]);
  });

  it('closes on Escape, the close button and the backdrop', async () => {
    const { onClose } = await open();
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    fireEvent.mouseDown(screen.getByRole('presentation'));
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it.each([
    [{ fullname: ' vera', email: 'x@y' }, 'V'],
    [{ email: 'max@y' }, 'M'],
    [null, 'U'],
  ])('shows %j by %s', (user, letter) => {
    expect(accountInitial(user)).toBe(letter);
  });
});
