import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { installFakeShell } from '../../test/fakeShell.js';
import { renderToString } from 'react-dom/server';
import PageRoot from './PageRoot.jsx';

function Boom({ error }) {
  throw error;
}

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('the first screen', () => {
  it('is empty for one pass, then the app root', () => {
    // A render without effects is the first pass.
    expect(renderToString(<PageRoot><p>app root</p></PageRoot>)).toBe('');
    render(<PageRoot><p>app root</p></PageRoot>);
    expect(screen.getByText('app root')).toBeTruthy();
  });

  it('is the error screen after a render error, with the error logged', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const shell = installFakeShell();
    const error = new Error('cannot read channels');
    render(<PageRoot><Boom error={error} /></PageRoot>);
    expect(screen.getByRole('heading').textContent).toBe('Something went wrong');
    expect(screen.getByText(/cannot read channels/)).toBeTruthy();
    expect(screen.queryByText(/localStorage usage/)).toBeNull();
    await vi.waitFor(() => expect(shell.callsOf('plugin:log|log').length).toBeGreaterThan(0));
    const [line] = shell.callsOf('plugin:log|log');
    expect(line.level).toBe('error');
    expect(line.message).toMatch(/^\[ErrorBoundary\] Uncaught render error: cannot read channels/);
  });

  it('tells a full storage apart and lists the largest keys', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    installFakeShell();
    for (let i = 0; i < 7; i += 1) localStorage.setItem(`key${i}`, 'v'.repeat(100 * (i + 1)));
    const quota = Object.assign(new Error('The quota has been exceeded.'), { name: 'QuotaExceededError' });
    render(<PageRoot><Boom error={quota} /></PageRoot>);
    expect(screen.getByRole('heading').textContent).toBe('Something went wrong — storage is full');
    expect(screen.getByText(/localStorage usage: .* across 7 key\(s\)/)).toBeTruthy();
    expect(screen.getAllByRole('listitem').map((item) => item.textContent)).toEqual([
      'key6 1.4 KB', 'key5 1.2 KB', 'key4 1008 B', 'key3 808 B', 'key2 608 B',
    ]);
    expect(screen.getByText('…and 2 more')).toBeTruthy();
  });

  it('clears local storage only after the user confirms', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    installFakeShell();
    localStorage.setItem('recent', '[1,2]');
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    const reload = vi.fn();
    vi.spyOn(window, 'location', 'get').mockReturnValue({ reload });
    render(<PageRoot><Boom error={new Error('x')} /></PageRoot>);
    const button = screen.getByText('Clear app storage');
    act(() => { fireEvent.click(button); });
    expect(localStorage.getItem('recent')).toBe('[1,2]');
    act(() => { fireEvent.click(button); });
    expect(confirm.mock.calls[1][0]).toMatch(/It does NOT touch your sources[\s\S]*\n\nContinue\?$/);
    expect(localStorage.length).toBe(0);
    expect(reload).toHaveBeenCalled();
  });
});
